#include "Messages/XmlDocument.h"

#include <cstring>
#include <iterator>
#include <new>

#include <rapidxml/rapidxml_print.hpp>

#include "Messages/XmlNesting.h"

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

// Checks the nesting, copies the text and its NUL to where `place` says
// (given the size) and parses it there.
template <class Place>
bool ParseCopy(rapidxml::xml_document<char> &doc, const char *text, Place place) {
  if (!text) return false;
  try {
    doc.clear();
    const std::size_t length = std::strlen(text);
    if (!FewerElementStartsThan(text, length, kMaxXmlNestingDepth) &&
        MeasureXmlNesting(text, kMaxXmlNestingDepth) > kMaxXmlNestingDepth) {
      return false;
    }
    char *copy = place(length + 1);
    std::memcpy(copy, text, length + 1);
    doc.parse<rapidxml::parse_no_data_nodes>(copy);
    return true;
  } catch (const std::bad_alloc &) {
    // Not a text that does not parse: the caller must not take the
    // defaults it would then keep for what the text says.
    doc.clear();
    throw;
  } catch (...) {
    doc.clear();  // no half-parsed tree for the caller to read
    return false;
  }
}

bool HoldsNul(const char *text, std::size_t size) {
  return std::memchr(text, '\0', size) != nullptr;
}

// Whitespace as the parser skips it between tags.
bool IsWhitespaceOnly(const char *text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (!rapidxml::internal::lookup_tables<0>::lookup_whitespace[static_cast<unsigned char>(text[i])]) {
      return false;
    }
  }
  return true;
}

bool IsElementNamed(const XmlNode *node, const char *name, std::size_t length) {
  return node->type() == rapidxml::node_element && node->name_size() == length &&
         std::memcmp(node->name(), name, length) == 0;
}

XmlNode *FirstNamedFrom(XmlNode *node, const char *name) {
  const std::size_t length = std::strlen(name);
  for (; node; node = node->next_sibling()) {
    if (IsElementNamed(node, name, length)) return node;
  }
  return nullptr;
}

}  // namespace

bool ParseXmlText(rapidxml::xml_document<char> &doc, const char *text, std::vector<char> &buffer) {
  return ParseCopy(doc, text, [&buffer](std::size_t size) {
    buffer.resize(size);
    return buffer.data();
  });
}

bool IsElementNamed(const XmlNode *node, const char *name) {
  return IsElementNamed(node, name, std::strlen(name));
}

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Parse(const char *text) {
  return ParseCopy(m_document, text, [this](std::size_t size) {
    if (size <= sizeof m_text) return m_text;
    m_buffer.resize(size);
    return m_buffer.data();
  });
}

XmlNode *XmlDocument::TopElement(const char *name) const {
  return FirstNamedFrom(m_document.first_node(), name);
}

XmlNode *FindChild(const XmlNode *parent, const char *name) {
  return parent ? FirstNamedFrom(parent->first_node(), name) : nullptr;
}

XmlNode *FindNextSibling(const XmlNode *element, const char *name) {
  return FirstNamedFrom(element->next_sibling(), name);
}

const char *ElementText(const XmlNode *element) {
  return element->value();
}

std::string PrintElement(const XmlNode &element) {
  std::string printed;
  rapidxml::print(std::back_inserter(printed), element, rapidxml::print_no_indenting);
  return printed;
}

bool ToReprintedForm(XmlNode &element) {
  for (const rapidxml::xml_attribute<char> *attribute = element.first_attribute(); attribute;
       attribute = attribute->next_attribute()) {
    if (HoldsNul(attribute->value(), attribute->value_size())) return false;
  }
  if (!element.first_node()) {
    if (HoldsNul(element.value(), element.value_size())) return false;
    if (IsWhitespaceOnly(element.value(), element.value_size())) element.value("", 0);
    return true;
  }
  element.value("", 0);
  for (XmlNode *child = element.first_node(); child; child = child->next_sibling()) {
    if (!ToReprintedForm(*child)) return false;
  }
  return true;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
