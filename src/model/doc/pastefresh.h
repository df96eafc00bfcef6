// Pasting a copied element so that no document holds two elements with one
// OID: the copy keeps its OIDs only when the target's document bears none of
// them, and gets new ones throughout otherwise.
#pragma once

#include <pugixml.hpp>

class TClipboardXML;
class TDataObject;

// Appends the clipboard's copy to the target's container for its tag. A copy
// of which any OID is borne by an element of the target's document gets new
// OIDs throughout; a copy whose OIDs are all free keeps them, and MAXID moves
// past their numbers. Returns the appended element; none when nothing was
// copied, the copy is unreadable or the target has no container for it.
pugi::xml_node PasteWithFreshOIDs(const TClipboardXML &clipboard, TDataObject *target);
