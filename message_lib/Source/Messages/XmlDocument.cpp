#include "Messages/XmlDocument.h"

#include <cstring>
#include <iterator>

#include <rapidxml/rapidxml_print.hpp>

#include "Messages/XmlNesting.h"

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

XmlNode *FirstNamedFrom(XmlNode *node, const char *name) {
  for (; node; node = node->next_sibling()) {
    if (IsElementNamed(node, name)) return node;
  }
  return nullptr;
}

}  // namespace

bool ParseXmlText(rapidxml::xml_document<char> &doc, const char *text, std::vector<char> &buffer) {
  if (!text) return false;
  try {
    doc.clear();
    if (MeasureXmlNesting(text, kMaxXmlNestingDepth) > kMaxXmlNestingDepth) return false;
    buffer.assign(text, text + std::strlen(text) + 1);
    doc.parse<rapidxml::parse_no_data_nodes>(buffer.data());
    return true;
  } catch (...) {
    doc.clear();  // no half-parsed tree for the caller to read
    return false;
  }
}

bool IsElementNamed(const XmlNode *node, const char *name) {
  const std::size_t length = std::strlen(name);
  return node->type() == rapidxml::node_element && node->name_size() == length &&
         std::memcmp(node->name(), name, length) == 0;
}

XmlDocument::XmlDocument() : m_document(std::make_unique<rapidxml::xml_document<char>>()) {}

XmlDocument::~XmlDocument() = default;

bool XmlDocument::Parse(const char *text) {
  return ParseXmlText(*m_document, text, m_buffer);
}

XmlNode *XmlDocument::TopElement(const char *name) const {
  return FirstNamedFrom(m_document->first_node(), name);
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

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
