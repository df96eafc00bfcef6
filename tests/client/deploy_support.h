// A design document with many processes for the deploy tests and the
// benchmark: copies of the process of examples/hello.qvl, each with its own
// name and object identities.
#pragma once

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

namespace deploy_test {

inline std::string ExamplePath(const std::string &name) { return std::string(VDR_SOURCE_DIR) + "/examples/" + name; }

// The text of a ZQR document holding n copies of "Hello" named Hello1..Hellon.
inline std::string ManyProcesses(int n) {
  pugi::xml_document doc;
  if (!doc.load_file(ExamplePath("hello.qvl").c_str())) throw std::runtime_error("cannot read hello.qvl");
  pugi::xml_node procs = doc.document_element().child("PROCS");
  pugi::xml_node proto = procs.child("PROC");
  std::set<std::string> own;  // identities defined inside the process
  for (pugi::xpath_node x : proto.select_nodes("descendant-or-self::*[@OID]")) {
    std::string oid = x.node().attribute("OID").value();
    if (!oid.empty() && oid[0] != '_') own.insert(oid);
  }
  for (int i = 1; i <= n; ++i) {
    pugi::xml_node copy = procs.append_copy(proto);
    std::string name = "Hello", suffix = "x";
    name += std::to_string(i);
    suffix += std::to_string(i);
    copy.attribute("NAME").set_value(name.c_str());
    for (pugi::xpath_node x : copy.select_nodes("descendant-or-self::*")) {
      for (pugi::xml_attribute a : x.node().attributes()) {
        if (own.count(a.value())) a.set_value((std::string(a.value()) + suffix).c_str());
      }
    }
  }
  procs.remove_child(proto);
  std::ostringstream out;
  doc.document_element().print(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace deploy_test
