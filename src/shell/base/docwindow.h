// Bookkeeping of the document windows that needs no Qt: the caption, the
// pages and their modes, the names of the ZQR export files and the font steps
// of the generated-text page.
#pragma once

#include <string>

class TDataXML;

// The four ways a document window shows its document.
enum TViewMode : int { vmDesign = 0, vmXML = 1, vmGenerated = 2, vmLive = 3 };

// The pages stand in the order Design, Monitor, XML, generated text.
int PageIndexToMode(int pageIndex);
int ModeToPageIndex(int mode);

// "title - [file*]" with a file name ("*" while modified); the title alone
// without one.
std::string DocumentCaption(const std::string &title, const std::string &fileName, bool modified);

// The three files of the ZQR export: the chosen name for the processes, and
// the chosen name with its extension replaced by "Progs.zqr" and "Res.zqr"
// (a.zqr gives aProgs.zqr and aRes.zqr). Only the file part's extension is
// replaced; a name without one gets the suffix appended.
struct TZQRExportNames {
  std::string Processes;
  std::string Programs;
  std::string Resources;
};
TZQRExportNames ZQRExportNames(const std::string &fileName);

// Font steps of the generated-text page: "Big" raises the size by one point
// while the result stays below 50, else it disables itself; "Small" lowers
// it while the result stays above 5. Each step enables the other button.
struct TFontStep {
  int Size = 0;
  bool BigEnabled = true;
  bool SmallEnabled = true;
};
TFontStep FontStepBigger(int size);
TFontStep FontStepSmaller(int size);

// The text of the XML page: the document's XML with one element per line,
// indented by nesting; it parses back to the same document.
std::string XMLPageText(const TDataXML &document);
