// Code of the template headers as callers instantiate it, compiled with the
// stricter warnings of header_self_containment: the tree with every member,
// and the XML reader with the parser flag sets behind it.
#include <istream>
#include <string>

#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

template class kelvo::property_tree::basic_ptree<std::string, std::string>;
template void kelvo::property_tree::xml_parser::read_xml_internal<kelvo::property_tree::ptree>(
    std::istream&, kelvo::property_tree::ptree&, int, const std::string&);
template std::string kelvo::property_tree::ptree::get<std::string>(
    const kelvo::property_tree::path&) const;
template kelvo::optional<std::string>
kelvo::property_tree::ptree::get_optional<std::string>(const kelvo::property_tree::path&) const;
