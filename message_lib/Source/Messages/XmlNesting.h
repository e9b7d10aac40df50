#ifndef KESTRO_MESSAGES_XMLNESTING_H
#define KESTRO_MESSAGES_XMLNESTING_H

#include <cstddef>

namespace ostrel {
namespace kestro {
namespace impl {

// rapidxml descends recursively into nested elements, and the texts we parse
// come from other applications. The legitimate forms nest about six levels
// deep; anything nested deeper than this is refused before it is parsed.
constexpr std::size_t kMaxXmlNestingDepth = 64;

// How deep rapidxml would nest elements while parsing the NUL-terminated text
// (an element at the top level has depth 1). The scan follows rapidxml's own
// grammar and stops where rapidxml would report a parse error, so rapidxml
// never descends deeper than the value returned. The scan also stops as soon
// as the depth exceeds stopAbove, returning that depth.
std::size_t MeasureXmlNesting(const char *text, std::size_t stopAbove);

// True when the text of that length surely nests no deeper than `depth`,
// told without following the grammar: every element begins with a '<' that
// no '/' follows, and there are no more of those than `depth`. False says
// nothing; MeasureXmlNesting then tells.
bool FewerElementStartsThan(const char *text, std::size_t length, std::size_t depth);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_XMLNESTING_H
