// Elements by OID without a copy of any OID. An open-addressed table holds,
// per slot, one control byte (empty, erased, or seven bits of the OID's hash)
// and a four-byte reference to the element; the OID texts are read from the
// elements themselves. About six bytes per element instead of a heap node
// with a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class TOIDIndex {
public:
  void Clear();
  // Room for that many entries without growing.
  void Reserve(size_t count);
  // Enters the element under its present OID; an element without one is not
  // entered. When another element is entered under that OID already, replace
  // decides which one the index keeps.
  void Insert(pugi::xml_node node, bool replace);
  // The same with the element's OID already read (not empty).
  void Insert(pugi::xml_node node, std::string_view oid, bool replace);
  // Enters many elements at once, each with its OID (not empty); the first of
  // two with one OID keeps the entry. Faster than one by one: the slots are
  // fetched ahead.
  void InsertAll(const std::vector<std::pair<pugi::xml_node, const char *>> &elements);
  // The element entered under that OID, if it still bears it.
  pugi::xml_node Find(std::string_view oid) const;
  void Erase(std::string_view oid);
  size_t Size() const { return FUsed; }
  size_t Capacity() const { return FCapacity; }

  static uint32_t Hash(std::string_view text);
  // The element's OID attribute, "" when it has none.
  static const char *OIDText(pugi::xml_node node);

private:
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t Home(uint32_t hash) const { return static_cast<size_t>((uint64_t(hash) * FCapacity) >> 32); }
  size_t Next(size_t i) const { return i + 1 == FCapacity ? 0 : i + 1; }
  size_t Slot(std::string_view oid, uint32_t hash) const;
  uint32_t Encode(pugi::xml_node_struct *node);
  pugi::xml_node_struct *Decode(uint32_t ref) const;
  // Rebuilds the table with that many slots (the hashes are read again).
  void Rehash(size_t capacity);
  void Place(pugi::xml_node_struct *node, uint32_t hash);
  void InsertHashed(pugi::xml_node_struct *node, std::string_view oid, uint32_t hash, bool replace);

  size_t FCapacity = 0;
  size_t FUsed = 0;   // entries
  size_t FFilled = 0; // entries and erased slots
  std::unique_ptr<uint8_t[]> FControl;
  std::unique_ptr<uint32_t[]> FRefs;
  // References are eight-byte steps from a base near the first element; an
  // element too far from it is referred to through this list instead.
  uintptr_t FBase = 0;
  bool FHasBase = false;
  std::vector<pugi::xml_node_struct *> FFar;
};
