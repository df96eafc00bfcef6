/*
 * Plain functions without shared state turn view settings into values: page and mode numbers,
 * captions, export file names and font sizes. XMLPageText alone reads a document, streaming its
 * tree through a small pugixml writer into one string.
 */
#include "docwindow.h"

#include <pugixml.hpp>

#include "model/doc/dataxml.h"

namespace {

class TStringWriter : public pugi::xml_writer {
public:
  explicit TStringWriter(std::string &out) : FOut(out) {}
  void write(const void *data, size_t size) override { FOut.append(static_cast<const char *>(data), size); }

private:
  std::string &FOut;
};

}  // namespace

int PageIndexToMode(int pageIndex) {
  // Page order and mode values differ: page 1 is vmLive, whose value is 3, so a cast cannot
  // replace the switch.
  switch (pageIndex) {
  case 1: return vmLive;
  case 2: return vmXML;
  case 3: return vmGenerated;
  default: return vmDesign;
  }
}

int ModeToPageIndex(int mode) {
  switch (mode) {
  case vmLive: return 1;
  case vmXML: return 2;
  case vmGenerated: return 3;
  default: return 0;
  }
}

std::string DocumentCaption(const std::string &title, const std::string &fileName, bool modified) {
  if (fileName.empty()) return title;
  return title + " - [" + fileName + (modified ? "*" : "") + "]";
}

TZQRExportNames ZQRExportNames(const std::string &fileName) {
  size_t slash = fileName.find_last_of('/');
  size_t dot = fileName.find_last_of('.');
  std::string stem = fileName;
  // A dot before the last slash belongs to a folder, so "/a.b/c" stays whole and gives
  // "/a.b/cProgs.zqr".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem = fileName.substr(0, dot);
  return {fileName, stem + "Progs.zqr", stem + "Res.zqr"};
}

TFontStep FontStepBigger(int size) {
  TFontStep s{size, true, true};
  // 48 steps to 49; at 49 the size stays and the button goes off.
  if (size + 1 < 50)
    s.Size = size + 1;
  else
    s.BigEnabled = false;
  return s;
}

TFontStep FontStepSmaller(int size) {
  TFontStep s{size, true, true};
  if (size - 1 > 5)
    s.Size = size - 1;
  else
    s.SmallEnabled = false;
  return s;
}

std::string XMLPageText(const TDataXML &document) {
  std::string out = XMLHeader;
  pugi::xml_node root = document.DocumentElement();
  // Without a root element the text is the header alone.
  if (root) {
    out.reserve(out.size() + 64 * 1024);
    TStringWriter writer(out);
    root.print(writer, "  ", pugi::format_indent | pugi::format_no_declaration);
  }
  return out;
}
