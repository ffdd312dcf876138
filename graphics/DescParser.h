#pragma once
// The command language of font descriptors: commands separated by semicolons, each a
// list of values (words, numbers, quoted texts, nested lists in parentheses), with
// named values (defines) that commands can refer to.

#include <map>
#include <string>
#include <vector>

#include "core/EncodingParser.h"

namespace Lumo {

class DataElement {
public:
  DataElement() = default;
  virtual ~DataElement() = default;
  virtual DataElement* Duplicate() const = 0;

  bool mIsList = false;

protected:
  DataElement(const DataElement&) = default;
  DataElement& operator=(const DataElement&) = default;
};

class SingleDataElement : public DataElement {
public:
  SingleDataElement() = default;
  explicit SingleDataElement(const std::u16string& text) : mString(text) {}
  SingleDataElement(const SingleDataElement& other) = default;
  DataElement* Duplicate() const override { return new SingleDataElement(*this); }

  std::u16string mString;
};

using DataElementVector = std::vector<DataElement*>;

class ListDataElement : public DataElement {
public:
  ListDataElement() { mIsList = true; }
  ListDataElement(const ListDataElement& other);
  ListDataElement& operator=(const ListDataElement&) = delete;
  ~ListDataElement() override;
  DataElement* Duplicate() const override { return new ListDataElement(*this); }

  // Deletes the current children, then appends a copy of each given element.
  void Assign(const DataElementVector& elements);
  // Deletes every child.
  void Clear();

  DataElementVector mElementVector; // owned
};

using DataElementMap = std::map<std::u16string, DataElement*>;

class DescParser : public EncodingParser {
public:
  enum { CMDSEP_SEMICOLON = 1 };

  // Lists nest at most this deep; deeper input fails instead of exhausting the stack.
  static constexpr int kMaxNesting = 200;
  // A resolved value holds at most this many elements; defines that copy themselves
  // would otherwise double with every use.
  static constexpr size_t kMaxElements = size_t(1) << 18;

  DescParser();
  ~DescParser() override;
  DescParser(const DescParser&) = delete;
  DescParser& operator=(const DescParser&) = delete;

  // The define of that name (any case), owned by the parser; null when none.
  virtual DataElement* LookupDefine(const std::u16string& name);
  virtual bool HandleCommand(const ListDataElement& params) = 0;

  // Runs every command of the file; false at the first that fails, when the file
  // cannot be opened, or when its bytes do not decode.
  bool ParseFile(const std::string& path);
  bool ParseCommand(const std::u16string& command);
  // Tokenizes text from *pos (or 0) into list; nested calls end at the matching ")".
  bool ParseList(const std::u16string& text, ListDataElement* list, bool nested, size_t* pos);

  static bool IsLiteral(const std::u16string& text);
  static std::u16string Unquote(const std::u16string& text);

  // Copies source into target with quotes removed and define names replaced by their
  // values. The target's previous children are deleted.
  bool ResolveDefines(const ListDataElement& source, ListDataElement* target);

  static std::u16string ElementToText(const DataElement* element);
  // How deeply lists nest in the element: 0 for a single value, 1 for a flat list.
  static int NestingDepth(const DataElement* element);
  // The element and everything inside it.
  static size_t ElementCount(const DataElement* element);
  bool ElementToString(const DataElement* element, std::u16string& out);
  bool ElementToStringList(const DataElement* element, std::vector<std::u16string>& out);
  bool ElementToList(const DataElement* element, ListDataElement& out);
  bool ElementToIntList(const DataElement* element, std::vector<int>& out);
  bool ElementToDoubleList(const DataElement* element, std::vector<double>& out);

  int mCmdSep = CMDSEP_SEMICOLON;
  std::u16string mCurrentLine; // the command being read or run
  DataElementMap mDefineMap;   // upper-cased name -> owned value

protected:
  // The parser's failure with its text; always false.
  bool Error(const std::u16string& text) {
    Fail(text);
    return false;
  }

private:
  bool ParseListAt(const std::u16string& text, ListDataElement* list, bool nested, size_t& pos,
                   int depth);
  bool ResolveDefinesAt(const ListDataElement& source, ListDataElement* target, int depth,
                        size_t& count);
};

} // namespace Lumo
