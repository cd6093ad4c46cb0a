// Readable class names for log lines and object names: the full name
// ("TarvelCommon::SceneManager") and the simple name ("SceneManager").
#pragma once

#include <string>
#include <typeinfo>

namespace TarvelCommon {

std::string FullTypeName(const std::type_info& type);
std::string SimpleTypeName(const std::type_info& type);

template <class T>
const std::string& FullTypeName() {
  static const std::string name = FullTypeName(typeid(T));
  return name;
}

template <class T>
const std::string& SimpleTypeName() {
  static const std::string name = SimpleTypeName(typeid(T));
  return name;
}

}  // namespace TarvelCommon
