#include "oidindex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t Empty = 0;
constexpr uint8_t Erased = 1;
// Set in every used control byte; the other seven bits come from the hash.
constexpr uint8_t Used = 0x80;
// References with this bit set index the list of far elements.
constexpr uint32_t FarBit = 0x80000000u;
// Half the reach of a reference on either side of the base.
constexpr uintptr_t HalfReach = uintptr_t(1) << 33;

uint8_t Tag(uint32_t hash) { return static_cast<uint8_t>(Used | (hash & 0x7f)); }

std::string_view OIDOf(pugi::xml_node_struct *node) { return TOIDIndex::OIDText(pugi::xml_node(node)); }

} // namespace

uint32_t TOIDIndex::Hash(std::string_view text) {
  // Eight bytes at a time: OIDs are short, and a byte-wise hash would cost
  // more than the probing.
  const char *p = text.data();
  const size_t size = text.size();
  size_t n = size;
  uint64_t h = 0x9e3779b97f4a7c15ull ^ size;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    p += 8;
    n -= 8;
  }
  if (n) {
    // The rest in whole loads, overlapping bytes already taken.
    uint64_t w;
    if (size >= 8) {
      std::memcpy(&w, text.data() + size - 8, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = (uint64_t(a) << 32) | b;
    } else {
      w = uint64_t(static_cast<unsigned char>(p[0])) | uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
          uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  }
  // OIDs differ mostly in their last digits: spread them over every bit.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

const char *TOIDIndex::OIDText(pugi::xml_node node) {
  // The OID usually comes first; a name is compared without a call per byte.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char *name = a.name();
    if (name[0] == 'O' && name[1] == 'I' && name[2] == 'D' && name[3] == 0) return a.value();
  }
  return "";
}

void TOIDIndex::Clear() {
  FControl.reset();
  FRefs.reset();
  FCapacity = 0;
  FUsed = 0;
  FFilled = 0;
  FHasBase = false;
  FFar.clear();
  FFar.shrink_to_fit();
}

uint32_t TOIDIndex::Encode(pugi::xml_node_struct *node) {
  auto p = reinterpret_cast<uintptr_t>(node);
  if (!FHasBase) {
    FBase = p > HalfReach ? p - HalfReach : 0;
    FHasBase = true;
  }
  if (p >= FBase && (p & 7) == 0 && ((p - FBase) >> 3) < FarBit) return static_cast<uint32_t>((p - FBase) >> 3);
  FFar.push_back(node);
  return FarBit | static_cast<uint32_t>(FFar.size() - 1);
}

pugi::xml_node_struct *TOIDIndex::Decode(uint32_t ref) const {
  if (ref & FarBit) return FFar[ref & ~FarBit];
  return reinterpret_cast<pugi::xml_node_struct *>(FBase + (uintptr_t(ref) << 3));
}

size_t TOIDIndex::Slot(std::string_view oid, uint32_t hash) const {
  if (!FCapacity) return npos;
  const uint8_t tag = Tag(hash);
  for (size_t i = Home(hash);; i = Next(i)) {
    uint8_t c = FControl[i];
    if (c == Empty) return npos;
    if (c == tag && OIDOf(Decode(FRefs[i])) == oid) return i;
  }
}

void TOIDIndex::Place(pugi::xml_node_struct *node, uint32_t hash) {
  size_t i = Home(hash);
  while (FControl[i] != Empty) i = Next(i);
  FControl[i] = Tag(hash);
  FRefs[i] = Encode(node);
}

void TOIDIndex::Rehash(size_t capacity) {
  std::vector<pugi::xml_node_struct *> nodes;
  nodes.reserve(FUsed);
  for (size_t i = 0; i < FCapacity; ++i)
    if (FControl[i] & Used) nodes.push_back(Decode(FRefs[i]));
  FControl = std::make_unique<uint8_t[]>(capacity); // zeroed: all empty
  FRefs = std::make_unique_for_overwrite<uint32_t[]>(capacity);
  FCapacity = capacity;
  FFar.clear();
  FUsed = 0;
  for (pugi::xml_node_struct *n : nodes) {
    std::string_view oid = OIDOf(n);
    // An element whose OID went since it was entered is dropped here.
    if (oid.empty()) continue;
    Place(n, Hash(oid));
    ++FUsed;
  }
  FFilled = FUsed;
}

void TOIDIndex::Reserve(size_t count) {
  // Four fifths full at most after reserving; growth starts at seven eighths.
  size_t capacity = count + count / 4 + 16;
  if (capacity > FCapacity) Rehash(capacity);
}

void TOIDIndex::Insert(pugi::xml_node node, bool replace) {
  std::string_view oid = OIDText(node);
  if (!oid.empty()) Insert(node, oid, replace);
}

void TOIDIndex::Insert(pugi::xml_node node, std::string_view oid, bool replace) {
  pugi::xml_node_struct *p = node.internal_object();
  if (!p) return;
  InsertHashed(p, oid, Hash(oid), replace);
}

void TOIDIndex::InsertAll(const std::vector<std::pair<pugi::xml_node, const char *>> &elements) {
  const size_t count = elements.size();
  if (count == 0) return;
  // Each OID is measured and hashed once, its text fetched ahead.
  constexpr size_t Ahead = 16;
  std::vector<uint32_t> hashes(count);
  std::vector<uint32_t> sizes(count);
  for (size_t k = 0; k < count; ++k) {
    if (k + Ahead < count) __builtin_prefetch(elements[k + Ahead].second);
    const size_t size = std::strlen(elements[k].second);
    // A longer OID is measured again when compared.
    sizes[k] = size < UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
    hashes[k] = Hash(std::string_view(elements[k].second, size));
  }
  // Room for all at once and no erased slots, so nothing grows or moves
  // while they go in.
  const size_t need = FUsed + count;
  const size_t capacity = need + need / 4 + 16;
  if (capacity > FCapacity || FFilled != FUsed) Rehash(std::max(capacity, FCapacity));
  for (size_t k = 0; k < count; ++k) {
    if (k + Ahead < count) {
      const size_t h = Home(hashes[k + Ahead]);
      __builtin_prefetch(&FControl[h]);
      __builtin_prefetch(&FRefs[h]);
      // Compared when an element with that OID is there already.
      __builtin_prefetch(elements[k + Ahead].second);
    }
    pugi::xml_node_struct *node = elements[k].first.internal_object();
    if (!node) continue;
    const char *text = elements[k].second;
    const std::string_view oid = sizes[k] != UINT32_MAX ? std::string_view(text, sizes[k]) : std::string_view(text);
    const uint8_t tag = Tag(hashes[k]);
    size_t i = Home(hashes[k]);
    bool taken = false;
    for (; FControl[i] != Empty; i = Next(i)) {
      if (FControl[i] == tag && OIDOf(Decode(FRefs[i])) == oid) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    FControl[i] = tag;
    FRefs[i] = Encode(node);
    ++FUsed;
    ++FFilled;
  }
}

void TOIDIndex::InsertHashed(pugi::xml_node_struct *p, std::string_view oid, uint32_t hash, bool replace) {
  // Never full, so probing always ends at an empty slot.
  if ((FFilled + 1) * 8 > FCapacity * 7) Rehash(FUsed + FUsed / 2 + 16);
  const uint8_t tag = Tag(hash);
  size_t free = npos;
  size_t i = Home(hash);
  for (;; i = Next(i)) {
    uint8_t c = FControl[i];
    if (c == Empty) break;
    if (c == Erased) {
      if (free == npos) free = i;
    } else if (c == tag && OIDOf(Decode(FRefs[i])) == oid) {
      if (replace) FRefs[i] = Encode(p);
      return;
    }
  }
  if (free == npos) {
    free = i;
    ++FFilled;
  }
  FControl[free] = tag;
  FRefs[free] = Encode(p);
  ++FUsed;
}

pugi::xml_node TOIDIndex::Find(std::string_view oid) const {
  size_t i = Slot(oid, Hash(oid));
  return i == npos ? pugi::xml_node() : pugi::xml_node(Decode(FRefs[i]));
}

void TOIDIndex::Erase(std::string_view oid) {
  size_t i = Slot(oid, Hash(oid));
  if (i == npos) return;
  FControl[i] = Erased;
  --FUsed;
}
