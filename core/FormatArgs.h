/*
 * Records any supported value as a small tagged FormatArg, so that the checked formatters can
 * compare each argument with its conversion at run time. MakeFormatArg picks the kind at compile
 * time from the static type; an unsupported type does not compile. Text is borrowed, not copied,
 * so the original must live until formatting is done.
 */
#pragma once
// Arguments of the checked formatters, recorded with their kinds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Lumo {

// mKind says which union member holds the value; reading another one is not valid.
struct FormatArg {
  enum class Kind : uint8_t { None, Int, Double, NarrowString, WideString, Pointer };
  // The largest size_t, which no real length reaches, so that 0 can still mean an empty string.
  static constexpr size_t kNulTerminated = static_cast<size_t>(-1);

  Kind mKind = Kind::None;
  union {
    int64_t mInt;
    double mDouble;
    const char* mNarrow;
    const char16_t* mWide;
    const void* mPointer;
  };
  // Lets string views without a terminator be recorded.
  size_t mLength = kNulTerminated; // strings only

  FormatArg() : mInt(0) {}
};

template <typename T> FormatArg MakeFormatArg(const T& value) {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  FormatArg a;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    a.mKind = FormatArg::Kind::NarrowString;
    a.mNarrow = value.data();
    // The size is stored because a view may lack a terminator and a string may contain zeros.
    a.mLength = value.size();
  } else if constexpr (std::is_same_v<U, std::u16string> ||
                       std::is_same_v<U, std::u16string_view>) {
    a.mKind = FormatArg::Kind::WideString;
    a.mWide = value.data();
    a.mLength = value.size();
  } else if constexpr (std::is_array_v<U>) {
    using E = std::remove_cv_t<std::remove_extent_t<U>>;
    static_assert(std::is_same_v<E, char> || std::is_same_v<E, char16_t>,
                  "only character arrays can be formatted");
    // The array's extent is not recorded: a char[64] holding "ab" prints two characters, and the
    // array must be terminated.
    if constexpr (std::is_same_v<E, char>) {
      a.mKind = FormatArg::Kind::NarrowString;
      a.mNarrow = value;
    } else {
      a.mKind = FormatArg::Kind::WideString;
      a.mWide = value;
    }
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    a.mKind = FormatArg::Kind::Pointer;
    // Kept apart from the string kinds, since a bare nullptr names no character type; it suits %p
    // and the string conversions.
    a.mPointer = nullptr;
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    // Exactly char and char16_t count as text. An unsigned char pointer becomes a plain Pointer
    // and fits %p alone.
    if constexpr (std::is_same_v<P, char>) {
      a.mKind = FormatArg::Kind::NarrowString;
      a.mNarrow = value;
    } else if constexpr (std::is_same_v<P, char16_t>) {
      a.mKind = FormatArg::Kind::WideString;
      a.mWide = value;
    } else {
      a.mKind = FormatArg::Kind::Pointer;
      a.mPointer = reinterpret_cast<const void*>(value);
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    a.mKind = FormatArg::Kind::Double;
    a.mDouble = static_cast<double>(value);
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    // Integers of every size share one kind, so the length in the format need not match the
    // argument. An unsigned 64-bit value above the signed range turns negative here, and the cast
    // for %llu brings it back.
    a.mKind = FormatArg::Kind::Int;
    if constexpr (std::is_enum_v<U>)
      a.mInt = static_cast<int64_t>(static_cast<std::underlying_type_t<U>>(value));
    else
      a.mInt = static_cast<int64_t>(value);
  } else {
    // The condition depends on U, so it fires only when this branch is instantiated.
    static_assert(!sizeof(U), "this type cannot be formatted");
  }
  return a;
}

// The engines behind WStrFormat and StrFormatChecked: any conversion that does
// not match its argument, a missing argument or an unknown conversion gives the
// format text unformatted.
std::u16string FormatWideChecked(const char16_t* format, const FormatArg* args, size_t count);
std::string FormatNarrowChecked(const char* format, const FormatArg* args, size_t count);

} // namespace Lumo
