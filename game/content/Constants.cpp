/*
 * Sorts constants by element name into three tables keyed by their "tag" attribute. Other elements
 * are ignored, and a repeated tag takes the later value.
 */
#include "game/content/Constants.h"

#include "core/XMLParser.h"

namespace Lumo {

std::map<std::u16string, int> IntConstants;
std::map<std::u16string, double> DoubleConstants;
std::map<std::u16string, Color> ColorConstants;

Constants::Constants() { ParseDataFile("constants.xml"); }

void Constants::OnStartTag(XMLElement& element) {
  const std::u16string& kind = element.mValue;
  if (kind == u"int") {
    IntConstants[Attr(element, u"tag")] = ParseInt(Attr(element, u"value"));
  } else if (kind == u"double") {
    DoubleConstants[Attr(element, u"tag")] = ParseFloat(Attr(element, u"value"));
  } else if (kind == u"color") {
    // Alpha is optional and defaults to opaque. The test is for an empty text, not for 0, so a
    // written "0" still gives full transparency.
    const std::u16string& alpha = Attr(element, u"alpha");
    ColorConstants[Attr(element, u"tag")] =
        Color(ParseInt(Attr(element, u"red")), ParseInt(Attr(element, u"green")),
              ParseInt(Attr(element, u"blue")), alpha.empty() ? 255 : ParseInt(alpha));
  }
}

} // namespace Lumo
