/*
 * Keeps the program's settings as an XML tree: sections are children of the root, plain values are
 * attributes of a section and lists are child elements. TOptionsDataObject maps typed getters and
 * setters onto that tree. TOptionsDataModel owns the document and its file: creating it resets the
 * values, settles the file name and loads the file over them, and destroying it writes them back.
 * GetOptionsModel creates the shared model on first use and FreeOptions releases it; their lock
 * covers creation and release, not access to the settings. A file name override has to be set
 * before that first use.
 */
#include "options_data.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "layoutparams.h"
#include "model/base/dbg.h"
#include "model/base/utils.h"

const char *const KVCDefaultUser = "korv";
// Also the single entry of the command list as long as no list has been saved.
const char *const ZavroctlDefaultCommand = "zavroctl %s %s";

namespace {

const char *const DefaultClassPath = "vdr.jar;log4j.jar;jdom.jar;xmlapis.jar;xerces.jar";
// The ssh client of the service-control command line (plink takes "-ssh -pw").
const char *const DefaultSshCommand = "plink";

// Guards gFileNameOverride, which OptionsFileName reads and SetOptionsFileName writes. It is
// separate from the store's lock, because the store looks up its file name while that lock is
// held.
std::mutex gFileNameLock;
std::string gFileNameOverride;

}  // namespace

// ---------------------------------------------------------------- TOptionsDataObject

TOptionsDataObject::TOptionsDataObject(TOptionsDataModel *owner) : TDataObject(nullptr), FOwner(owner) {}

// Looks the section up without adding it: pugixml returns an empty handle for a missing child, and
// that handle goes to the attribute helpers together with the fallback value.
pugi::xml_node TOptionsDataObject::Section(const char *section) const { return Node().child(section); }

// Setters go through here instead of Section, since an attribute needs an existing element to be
// written to.
pugi::xml_node TOptionsDataObject::SectionForWrite(const char *section) { return GetOrCreateChild(Node(), section); }

int TOptionsDataObject::ReadInt(const char *section, const char *key, int def) const {
  return GetIntAttr(Section(section), key, def);
}

void TOptionsDataObject::WriteInt(const char *section, const char *key, int n) {
  SetIntAttr(SectionForWrite(section), key, n);
}

bool TOptionsDataObject::ReadBool(const char *section, const char *key, bool def) const {
  return GetBoolAttr(Section(section), key, def);
}

void TOptionsDataObject::WriteBool(const char *section, const char *key, bool b) {
  SetBoolAttr(SectionForWrite(section), key, b);
}

double TOptionsDataObject::ReadFloat(const char *section, const char *key, double def) const {
  return GetFloatAttr(Section(section), key, def);
}

void TOptionsDataObject::WriteFloat(const char *section, const char *key, double x) {
  SetFloatAttr(SectionForWrite(section), key, x);
}

std::string TOptionsDataObject::ReadStr(const char *section, const char *key, const std::string &def) const {
  return GetStrAttr(Section(section), key, def);
}

void TOptionsDataObject::WriteStr(const char *section, const char *key, const std::string &s) {
  SetStrAttr(SectionForWrite(section), key, s);
}

std::vector<std::string> TOptionsDataObject::ReadList(const char *section, const char *key,
                                                      const std::vector<std::string> &defaults) const {
  // Only an existing list element is read, so reading never changes the document.
  pugi::xml_node sec = Section(section);
  // The fallback list is returned when either the section or the list element is absent, before
  // GetStringListText is reached.
  if (!sec || !sec.child(key)) return defaults;
  return GetStringListText(sec, key, defaults);
}

void TOptionsDataObject::WriteList(const char *section, const char *key, const std::vector<std::string> &list) {
  SetStringListText(SectionForWrite(section), key, list);
}

// Writes through the current node, so the object must be bound to a document root first. DoNew
// runs this before the settings file is loaded, so values from the file take precedence over
// these. Settings not listed here rely on the fallback in their getter alone.
void TOptionsDataObject::SetDefaults() {
  std::string programDir = GetProgramDir();
  WriteInt("PEC", "PORT", 4442);
  WriteStr("PEC", "SSH_COMMAND", DefaultSshCommand);
  WriteStr("PEC", "SSH_PATH", programDir);
  WriteStr("PEC", "USER", "");
  WriteInt("COMM", "TIMEOUT", 10000);
  WriteBool("ZQRGEN", "DESCC", true);
  WriteInt("ZQRGEN", "LEVEL", 2);
  WriteInt("ISDCLIENT", "PORT", 8989);
  WriteInt("RUNTIMECLIENT", "PORT", 8987);
  WriteBool("SSL", "ENABLE", false);
  WriteStr("SSL", "CA", "ca.crt");
  WriteStr("SSL", "CT", "client.crt");
  WriteStr("SSL", "PK", "client.key");
  WriteStr("UDDI", "DIR", programDir);
  WriteFloat("LAYOUT", "LAY_NODESEP", 1.0);
  WriteFloat("LAYOUT", "LAY_LAYERSEP", 2.0);
  WriteInt("LAYOUT", "LAY_MAXCROSSITER", 50);
}

int TOptionsDataObject::GetOptionsPageIndex() const { return ReadInt("WND_OPT", "TAB", 0); }
void TOptionsDataObject::SetOptionsPageIndex(int n) { WriteInt("WND_OPT", "TAB", n); }

// The fallback repeats the number written by SetDefaults; change both together, or a new document
// and a file without this attribute will disagree.
int TOptionsDataObject::GetPecPort() const { return ReadInt("PEC", "PORT", 4442); }
void TOptionsDataObject::SetPecPort(int n) { WriteInt("PEC", "PORT", n); }
std::string TOptionsDataObject::GetPecSshCommand() const { return ReadStr("PEC", "SSH_COMMAND"); }
void TOptionsDataObject::SetPecSshCommand(const std::string &s) { WriteStr("PEC", "SSH_COMMAND", s); }
std::string TOptionsDataObject::GetPecSshPath() const { return ReadStr("PEC", "SSH_PATH"); }
void TOptionsDataObject::SetPecSshPath(const std::string &s) { WriteStr("PEC", "SSH_PATH", s); }
std::string TOptionsDataObject::GetPecUser() const { return ReadStr("PEC", "USER"); }
void TOptionsDataObject::SetPecUser(const std::string &s) { WriteStr("PEC", "USER", s); }

std::vector<std::string> TOptionsDataObject::GetZavroctlCommands() const {
  return ReadList("PEC", "KVCTL_CMD", {ZavroctlDefaultCommand});
}
void TOptionsDataObject::SetZavroctlCommands(const std::vector<std::string> &list) {
  WriteList("PEC", "KVCTL_CMD", list);
}
// Shares the key KVCTL_CMD with the command list without a clash: the index is an attribute of
// PEC, the list a child element of it. SADR in the GUI section is used for two values in the same
// way.
int TOptionsDataObject::GetZavroctlCommandIndex() const { return ReadInt("PEC", "KVCTL_CMD", -1); }
void TOptionsDataObject::SetZavroctlCommandIndex(int n) { WriteInt("PEC", "KVCTL_CMD", n); }

// Returns the chosen command or throws EOptionsError, so callers need no check for an empty
// result.
std::string TOptionsDataObject::GetZavroctlCommand() const {
  std::vector<std::string> commands = GetZavroctlCommands();
  int index = GetZavroctlCommandIndex();
  // The range is tested before the element is touched. With one command in the list only index 0
  // passes; the fallback index -1 throws even though the default list has an entry, so a command
  // must have been chosen first.
  if (index < 0 || index >= static_cast<int>(commands.size()) || commands[index].empty())
    throw EOptionsError("Empty zavroctl command");
  return commands[index];
}

// The user comes from the settings, but the password comes from a member of this object and is not
// looked up in the document.
bool TOptionsDataObject::IsPecLoginIncomplete() const { return GetPecUser().empty() || FPecPassword.empty(); }

int TOptionsDataObject::GetCommTimeout() const { return ReadInt("COMM", "TIMEOUT", 10000); }
void TOptionsDataObject::SetCommTimeout(int n) { WriteInt("COMM", "TIMEOUT", n); }

bool TOptionsDataObject::GetViewToolText() const { return ReadBool("VIEW", "TOOLTEXT", true); }
void TOptionsDataObject::SetViewToolText(bool b) { WriteBool("VIEW", "TOOLTEXT", b); }
int TOptionsDataObject::GetSelectionColor() const { return ReadInt("PAINTER", "SELCOL", 65535); }
void TOptionsDataObject::SetSelectionColor(int n) { WriteInt("PAINTER", "SELCOL", n); }
bool TOptionsDataObject::GetPainterSPTX() const { return ReadBool("PAINTER", "SPTX", true); }
void TOptionsDataObject::SetPainterSPTX(bool b) { WriteBool("PAINTER", "SPTX", b); }
bool TOptionsDataObject::GetPainterSTPX() const { return ReadBool("PAINTER", "STPX", true); }
void TOptionsDataObject::SetPainterSTPX(bool b) { WriteBool("PAINTER", "STPX", b); }

bool TOptionsDataObject::GetShowXMLTab() const { return ReadBool("GUI", "XMLTAB", false); }
void TOptionsDataObject::SetShowXMLTab(bool b) { WriteBool("GUI", "XMLTAB", b); }
bool TOptionsDataObject::GetShowZQRTab() const { return ReadBool("GUI", "ZQRTAB", false); }
void TOptionsDataObject::SetShowZQRTab(bool b) { WriteBool("GUI", "ZQRTAB", b); }
bool TOptionsDataObject::GetShowDesignTab() const { return ReadBool("GUI", "DTAB", true); }
void TOptionsDataObject::SetShowDesignTab(bool b) { WriteBool("GUI", "DTAB", b); }
bool TOptionsDataObject::GetShowServerErrors() const { return ReadBool("GUI", "ERR", false); }
void TOptionsDataObject::SetShowServerErrors(bool b) { WriteBool("GUI", "ERR", b); }
bool TOptionsDataObject::GetShowCheckResults() const { return ReadBool("GUI", "SCHECKERR", true); }
void TOptionsDataObject::SetShowCheckResults(bool b) { WriteBool("GUI", "SCHECKERR", b); }
bool TOptionsDataObject::GetOverwriteAccessArgs() const { return ReadBool("GUI", "OWRAM", false); }
std::vector<std::string> TOptionsDataObject::GetServerAddresses() const { return ReadList("GUI", "SADR"); }
void TOptionsDataObject::SetServerAddresses(const std::vector<std::string> &list) { WriteList("GUI", "SADR", list); }
// As with the control commands, this attribute and the address list under the same key are stored
// apart; -1 stands for no choice.
int TOptionsDataObject::GetServerAddressIndex() const { return ReadInt("GUI", "SADR", -1); }
void TOptionsDataObject::SetServerAddressIndex(int n) { WriteInt("GUI", "SADR", n); }
std::vector<std::string> TOptionsDataObject::GetRecentFiles() const { return ReadList("GUI", "RFL"); }
void TOptionsDataObject::SetRecentFiles(const std::vector<std::string> &list) { WriteList("GUI", "RFL", list); }
// Upper limit for the recent lists, read by both forms of AddToRecentList that take no count.
int TOptionsDataObject::GetMaxRecentFiles() const { return ReadInt("GUI", "MAXRFL", 20); }

bool TOptionsDataObject::GetZQRGenDescComments() const { return ReadBool("ZQRGEN", "DESCC", true); }
void TOptionsDataObject::SetZQRGenDescComments(bool b) { WriteBool("ZQRGEN", "DESCC", b); }
// The fallback of 0 applies to a document without the attribute, whereas SetDefaults writes 2 into
// a new one.
int TOptionsDataObject::GetZQRGenLevel() const { return ReadInt("ZQRGEN", "LEVEL", 0); }
void TOptionsDataObject::SetZQRGenLevel(int n) { WriteInt("ZQRGEN", "LEVEL", n); }
bool TOptionsDataObject::GetZQRGenUniqueProgNames() const { return ReadBool("ZQRGEN", "UQPROG", true); }
void TOptionsDataObject::SetZQRGenUniqueProgNames(bool b) { WriteBool("ZQRGEN", "UQPROG", b); }

int TOptionsDataObject::GetISDClientPort() const { return ReadInt("ISDCLIENT", "PORT", 8989); }
void TOptionsDataObject::SetISDClientPort(int n) { WriteInt("ISDCLIENT", "PORT", n); }
int TOptionsDataObject::GetRuntimeClientPort() const { return ReadInt("RUNTIMECLIENT", "PORT", 8987); }
void TOptionsDataObject::SetRuntimeClientPort(int n) { WriteInt("RUNTIMECLIENT", "PORT", n); }

bool TOptionsDataObject::GetResLiveDownload() const { return ReadBool("RESLIVE", "DOWNLOAD", true); }
void TOptionsDataObject::SetResLiveDownload(bool b) { WriteBool("RESLIVE", "DOWNLOAD", b); }
bool TOptionsDataObject::GetResLiveLoad() const { return ReadBool("RESLIVE", "LOAD", false); }
void TOptionsDataObject::SetResLiveLoad(bool b) { WriteBool("RESLIVE", "LOAD", b); }
std::string TOptionsDataObject::GetResLiveLoadFileName() const { return ReadStr("RESLIVE", "LOADFN"); }
void TOptionsDataObject::SetResLiveLoadFileName(const std::string &s) { WriteStr("RESLIVE", "LOADFN", s); }
int TOptionsDataObject::GetResLiveAccessMode() const { return ReadInt("RESLIVE", "DISPLAY", 0); }
void TOptionsDataObject::SetResLiveAccessMode(int n) { WriteInt("RESLIVE", "DISPLAY", n); }

bool TOptionsDataObject::GetSSLEnable() const { return ReadBool("SSL", "ENABLE", false); }
void TOptionsDataObject::SetSSLEnable(bool b) { WriteBool("SSL", "ENABLE", b); }
std::string TOptionsDataObject::GetSSLCAFile() const { return ReadStr("SSL", "CA"); }
void TOptionsDataObject::SetSSLCAFile(const std::string &s) { WriteStr("SSL", "CA", s); }
std::string TOptionsDataObject::GetSSLCertFile() const { return ReadStr("SSL", "CT"); }
void TOptionsDataObject::SetSSLCertFile(const std::string &s) { WriteStr("SSL", "CT", s); }
std::string TOptionsDataObject::GetSSLKeyFile() const { return ReadStr("SSL", "PK"); }
void TOptionsDataObject::SetSSLKeyFile(const std::string &s) { WriteStr("SSL", "PK", s); }

// Overwrites these four fields of the caller's structure and leaves whatever else it may hold as
// it was.
void TOptionsDataObject::GetSSLSettings(TSSLSettings &settings) const {
  settings.Enabled = GetSSLEnable();
  settings.KeyFile = GetSSLKeyFile();
  settings.CertFile = GetSSLCertFile();
  settings.CAFile = GetSSLCAFile();
}

TSSLSettings TOptionsDataObject::GetSSLSettings() const {
  TSSLSettings s;
  GetSSLSettings(s);
  return s;
}

std::string TOptionsDataObject::GetUddiCommand() const { return ReadStr("UDDI", "CMD"); }
void TOptionsDataObject::SetUddiCommand(const std::string &s) { WriteStr("UDDI", "CMD", s); }
std::string TOptionsDataObject::GetUddiDir() const { return ReadStr("UDDI", "DIR"); }
void TOptionsDataObject::SetUddiDir(const std::string &s) { WriteStr("UDDI", "DIR", s); }
std::string TOptionsDataObject::GetUddiRegistryURL() const { return ReadStr("UDDI", "REGURL"); }
void TOptionsDataObject::SetUddiRegistryURL(const std::string &s) { WriteStr("UDDI", "REGURL", s); }

// The fallbacks of the layout getters equal the member defaults of TLayoutParams. Keep the two in
// step, so that a layout run on the built-in holder behaves like one run on untouched settings.
double TOptionsDataObject::GetLayNodeSep() const { return ReadFloat("LAYOUT", "LAY_NODESEP", 1.0); }
// A negative distance is stored as 0, so -1.5 becomes 0.0. The limit is applied on writing only;
// the getter returns what the document holds.
void TOptionsDataObject::SetLayNodeSep(double x) { WriteFloat("LAYOUT", "LAY_NODESEP", x < 0 ? 0.0 : x); }
double TOptionsDataObject::GetLayLayerSep() const { return ReadFloat("LAYOUT", "LAY_LAYERSEP", 2.0); }
void TOptionsDataObject::SetLayLayerSep(double x) { WriteFloat("LAYOUT", "LAY_LAYERSEP", x < 0 ? 0.0 : x); }
// Round counts are held to the layouts' limit, also when the file says more.
int TOptionsDataObject::GetLayMaxCrossIter() const {
  return std::min(ReadInt("LAYOUT", "LAY_MAXCROSSITER", 50), layout::MaxLayoutIterations);
}
// Writing holds both ends: 0 is stored as 1 and 5000 as 1000. The getter caps the upper end only,
// so a number below 1 in the file is returned unchanged.
void TOptionsDataObject::SetLayMaxCrossIter(int n) {
  WriteInt("LAYOUT", "LAY_MAXCROSSITER", std::clamp(n, 1, layout::MaxLayoutIterations));
}
// A file that says 5000 yields 1000 here, while the document keeps its 5000 until the setter is
// called.
int TOptionsDataObject::GetLayMaxSpringIter() const {
  return std::min(ReadInt("LAYOUT", "LAY_MAXSPRINGITER", 50), layout::MaxLayoutIterations);
}
void TOptionsDataObject::SetLayMaxSpringIter(int n) {
  WriteInt("LAYOUT", "LAY_MAXSPRINGITER", std::clamp(n, 1, layout::MaxLayoutIterations));
}
bool TOptionsDataObject::GetLaySpecialRanking() const { return ReadBool("LAYOUT", "LAY_SPECIALRANKING", true); }
void TOptionsDataObject::SetLaySpecialRanking(bool b) { WriteBool("LAYOUT", "LAY_SPECIALRANKING", b); }
double TOptionsDataObject::GetLayRotationAngle() const { return ReadFloat("LAYOUT", "LAY_ROTATIONANGLE", 0.0); }
void TOptionsDataObject::SetLayRotationAngle(double x) { WriteFloat("LAYOUT", "LAY_ROTATIONANGLE", x); }
// Kept in percent, where 100 means the present size; TLayoutPropertyObject::GetStretchFactor
// divides it by 100 for the layouts.
double TOptionsDataObject::GetLayStretchAmount() const { return ReadFloat("LAYOUT", "LAY_STRETCHAMOUNT", 100.0); }
void TOptionsDataObject::SetLayStretchAmount(double x) { WriteFloat("LAYOUT", "LAY_STRETCHAMOUNT", x); }
bool TOptionsDataObject::GetLayStretchHorizontal() const { return ReadBool("LAYOUT", "LAY_STRETCHHORIZONTAL", true); }
void TOptionsDataObject::SetLayStretchHorizontal(bool b) { WriteBool("LAYOUT", "LAY_STRETCHHORIZONTAL", b); }
bool TOptionsDataObject::GetLayStretchVertical() const { return ReadBool("LAYOUT", "LAY_STRETCHVERTICAL", true); }
void TOptionsDataObject::SetLayStretchVertical(bool b) { WriteBool("LAYOUT", "LAY_STRETCHVERTICAL", b); }
bool TOptionsDataObject::GetLayMoveParamNodes() const { return ReadBool("LAYOUT", "LAY_MOVEPARAMNODES", true); }
void TOptionsDataObject::SetLayMoveParamNodes(bool b) { WriteBool("LAYOUT", "LAY_MOVEPARAMNODES", b); }
bool TOptionsDataObject::GetLayMoveSingleParamNodes() const {
  return ReadBool("LAYOUT", "LAY_MOVESINGLEPARAMNODES", false);
}
void TOptionsDataObject::SetLayMoveSingleParamNodes(bool b) { WriteBool("LAYOUT", "LAY_MOVESINGLEPARAMNODES", b); }

int TOptionsDataObject::GetLayStratEdgeStraightening() const {
  return ReadInt("LAYOUTSTRATEGY", "LAYSTRAT_EDGESTRAIGHTENING", 0);
}
void TOptionsDataObject::SetLayStratEdgeStraightening(int n) {
  WriteInt("LAYOUTSTRATEGY", "LAYSTRAT_EDGESTRAIGHTENING", n);
}
int TOptionsDataObject::GetLayStratCptsRemoval() const { return ReadInt("LAYOUTSTRATEGY", "LAYSTRAT_CPTSREMOVAL", 0); }
void TOptionsDataObject::SetLayStratCptsRemoval(int n) { WriteInt("LAYOUTSTRATEGY", "LAYSTRAT_CPTSREMOVAL", n); }
int TOptionsDataObject::GetLayStratHierarchyAlignment() const {
  return ReadInt("LAYOUTSTRATEGY", "LAYSTRAT_HIERARCHYALIGNMENT", 0);
}
void TOptionsDataObject::SetLayStratHierarchyAlignment(int n) {
  WriteInt("LAYOUTSTRATEGY", "LAYSTRAT_HIERARCHYALIGNMENT", n);
}

std::string TOptionsDataObject::GetKVCUser() const { return ReadStr("KVC", "USER", KVCDefaultUser); }
void TOptionsDataObject::SetKVCUser(const std::string &s) { WriteStr("KVC", "USER", s); }
bool TOptionsDataObject::GetConfirmLogout() const { return ReadBool("KVC", "CLOGOUT", true); }
void TOptionsDataObject::SetConfirmLogout(bool b) { WriteBool("KVC", "CLOGOUT", b); }
bool TOptionsDataObject::GetRememberPassword() const { return ReadBool("KVC", "RPWD", false); }

// Switching the option off also blanks the stored password, so that none remains in the document.
// Switching it on stores no password by itself; SetKVCPassword has to follow.
void TOptionsDataObject::SetRememberPassword(bool b) {
  if (!b) WriteStr("KVC", "PWD", "");
  WriteBool("KVC", "RPWD", b);
}

// Reverses the form that SetKVCPassword writes, so StorePasswordText and LoadPasswordText have to
// stay a matching pair.
std::string TOptionsDataObject::GetKVCPassword() const { return LoadPasswordText(ReadStr("KVC", "PWD")); }

// Depends on the remember option at the time of the call: when it is off, an empty text replaces
// any stored password. Call SetRememberPassword(true) first if the password is to be kept.
void TOptionsDataObject::SetKVCPassword(const std::string &s) {
  WriteStr("KVC", "PWD", GetRememberPassword() ? StorePasswordText(s) : std::string());
}

std::vector<std::string> TOptionsDataObject::GetRecentProcessFiles() const { return ReadList("KVC", "RFLPROC"); }
void TOptionsDataObject::SetRecentProcessFiles(const std::vector<std::string> &list) {
  WriteList("KVC", "RFLPROC", list);
}
std::vector<std::string> TOptionsDataObject::GetRecentResourceFiles() const { return ReadList("KVC", "RFLRES"); }
void TOptionsDataObject::SetRecentResourceFiles(const std::vector<std::string> &list) {
  WriteList("KVC", "RFLRES", list);
}

std::string TOptionsDataObject::GetVDRDir() const { return ReadStr("VDR", "DIR"); }
void TOptionsDataObject::SetVDRDir(const std::string &s) { WriteStr("VDR", "DIR", s); }
std::string TOptionsDataObject::GetJavacPath() const { return ReadStr("VDR", "JAVAC"); }
void TOptionsDataObject::SetJavacPath(const std::string &s) { WriteStr("VDR", "JAVAC", s); }
bool TOptionsDataObject::GetVDREnabled() const { return ReadBool("VDR", "ENABLED", false); }
void TOptionsDataObject::SetVDREnabled(bool b) { WriteBool("VDR", "ENABLED", b); }
std::string TOptionsDataObject::GetVDRClassPath() const { return ReadStr("VDR", "CP", DefaultClassPath); }
void TOptionsDataObject::SetVDRClassPath(const std::string &s) { WriteStr("VDR", "CP", s); }
// The fallback is built at each call, so it follows the VDR directory until a file is set
// explicitly. A directory of /opt/vdr gives /opt/vdr/config/vindra.config.
std::string TOptionsDataObject::GetVDRConfigFile() const {
  return ReadStr("VDR", "CFG", GetVDRDir() + "/config/vindra.config");
}
void TOptionsDataObject::SetVDRConfigFile(const std::string &s) { WriteStr("VDR", "CFG", s); }

std::string TOptionsDataObject::GetWSDLURL() const { return ReadStr("WSDL", "URL"); }
void TOptionsDataObject::SetWSDLURL(const std::string &s) { WriteStr("WSDL", "URL", s); }
std::vector<std::string> TOptionsDataObject::GetWSDLHistory() const { return ReadList("WSDL", "HISTORY"); }
void TOptionsDataObject::SetWSDLHistory(const std::vector<std::string> &list) { WriteList("WSDL", "HISTORY", list); }

// Each form has a section of its own, named by its form name: "MAIN" is kept in WND_MAIN. The name
// becomes part of an XML element name, so it may hold only characters allowed there. A form named
// "OPT" shares its section with the options page index, under different keys.
void TOptionsDataObject::SaveFormPlacement(const std::string &formName, const TFormPlacement &placement) {
  std::string section = "WND_" + formName;
  WriteInt(section.c_str(), "S", placement.Show);
  WriteInt(section.c_str(), "L", placement.Left);
  WriteInt(section.c_str(), "T", placement.Top);
  WriteInt(section.c_str(), "W", placement.Width);
  WriteInt(section.c_str(), "H", placement.Height);
}

// Position and size fall back one by one to the present placement, so a partly filled section
// still gives a complete result. Show is the exception: it falls back to 1, whatever the present
// placement says.
TFormPlacement TOptionsDataObject::LoadFormPlacement(const std::string &formName, const TFormPlacement &present) const {
  std::string section = "WND_" + formName;
  TFormPlacement p;
  p.Left = ReadInt(section.c_str(), "L", present.Left);
  p.Top = ReadInt(section.c_str(), "T", present.Top);
  p.Width = ReadInt(section.c_str(), "W", present.Width);
  p.Height = ReadInt(section.c_str(), "H", present.Height);
  p.Show = ReadInt(section.c_str(), "S", 1);
  return p;
}

// Relies on GetProgramDir ending in a slash: /opt/app/bin/ gives
// /opt/app/bin/../doc/help/index.html.
std::string TOptionsDataObject::GetHelpFileName() const { return GetProgramDir() + "../doc/help/index.html"; }

// Takes the limit from this object rather than from the process-wide store. The leading :: in the
// call is needed because this member hides the free functions of the same name.
void TOptionsDataObject::AddToRecentList(std::vector<std::string> &list, const std::string &item) const {
  ::AddToRecentList(list, item, GetMaxRecentFiles());
}

// ---------------------------------------------------------------- TOptionsDataModel

TOptionsDataModel::TOptionsDataModel(const std::string &fileName)
    : FWantedFileName(fileName), FOptions(std::make_unique<TOptionsDataObject>(this)) {
  // The file may hold a remembered password.
  SetPrivateFile(true);
  // Comes last because a virtual call made during construction ends at this class: its DoNew uses
  // FWantedFileName and FOptions, which must both exist by then. An override in a class derived
  // from this one would not be reached.
  New();
}

// Writes the settings when the model goes away. No exception may leave a destructor, as that would
// end the program, so a failed save is only logged. FOptions is still alive here, since members
// are destroyed after the body has run.
TOptionsDataModel::~TOptionsDataModel() {
  try {
    if (!FileName().empty()) Save();
  } catch (const std::exception &e) {
    Dbg().Log("[Options] Cannot save the settings to \"" + FileName() + "\": " + e.what());
  } catch (...) {
    Dbg().Log("[Options] Cannot save the settings to \"" + FileName() + "\"");
  }
}

// The root name must match the one LoadSettingsFile tests for, or saved files would be rejected at
// the next start.
std::string TOptionsDataModel::GetDefaultXML() { return "<OPTIONS VER=\"1.0\"></OPTIONS>"; }

// The order matters: the object is bound to the new root before the defaults are written through
// it, and the file is loaded last so that its values win. The file name is set before loading, so
// a missing or unusable file still leaves the model with a name to save under.
void TOptionsDataModel::DoNew() {
  FOptions->SetNode(DocumentElement());
  FOptions->SetDefaults();
  TDataModel::DoNew();
  std::string fileName = FWantedFileName.empty() ? OptionsFileName() : FWantedFileName;
  SetFileName(fileName);
  LoadSettingsFile(fileName);
}

// Logs a file that cannot be used instead of passing the failure on, so the program starts with
// the defaults. A missing file is not logged, as that is the normal case on a first run.
void TOptionsDataModel::LoadSettingsFile(const std::string &fileName) {
  std::error_code ec;
  // The overload with an error code does not throw: a path that cannot be examined counts as
  // missing.
  if (!std::filesystem::exists(fileName, ec)) return;
  // A file that cannot be used leaves the reset values in force; it is kept as
  // name + "~" when the settings are written at the end.
  try {
    if (!LoadFromFile(fileName)) {
      Dbg().Log("[Options] Malformed settings file \"" + fileName + "\" (" + ErrorText() +
                "), using the default settings");
      // The failure has been logged and the defaults take over, so the model should not go on
      // reporting a parse error.
      ClearParseError();
      return;
    }
  } catch (const std::exception &e) {
    Dbg().Log("[Options] Cannot read the settings file \"" + fileName + "\" (" + e.what() +
              "), using the default settings");
    return;
  }
  // The file parsed, but its root belongs to something else. The conversion to std::string makes
  // this a comparison of text, not of pointers; pugixml returns an empty name for a missing root,
  // so that case ends here too.
  if (std::string(DocumentElement().name()) != "OPTIONS") {
    Dbg().Log("[Options] \"" + fileName + "\" holds no settings, using the default settings");
    SetXMLText(GetDefaultXML());
    // By now the foreign document has been replaced, so the defaults go into the new tree. The
    // file name is set again afterwards, so that the final save is aimed at the same path.
    FOptions->SetDefaults();
    SetFileName(fileName);
  }
}

// A pugixml node is only a handle into its document, so the object must be bound to the present
// root again before anyone uses it. This happens ahead of the inherited handling, so code run from
// there sees the current settings.
void TOptionsDataModel::DoChange() {
  FOptions->SetNode(DocumentElement());
  TDataModel::DoChange();
}

// Creates the directory first, because the one below the user's configuration directory may not
// exist on a first run. An error from this step is not acted on here; the write that follows has
// to cope with it.
void TOptionsDataModel::Save() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path(FileName());
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  TDataModel::Save();
}

// ---------------------------------------------------------------- locations

std::string GetProgramDir() {
  std::error_code ec;
  // On Linux this link names the running executable. If it cannot be read, the current directory
  // is used instead.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path dir = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  std::string s = dir.string();
  // Testing for empty first keeps back() from being called on an empty string; an empty directory
  // becomes "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The first match wins: the override, a non-empty VDR_INI, vdr.ini beside the program if that
// directory is writable, then vindra/vdr.ini below the user's configuration directory. Without a
// configuration directory it returns the path beside the program after all, writable or not.
std::string OptionsFileName() {
  {
    std::lock_guard<std::mutex> guard(gFileNameLock);
    if (!gFileNameOverride.empty()) return gFileNameOverride;
  }
  if (const char *env = std::getenv("VDR_INI"); env && *env) return env;
  std::string dir = GetProgramDir();
  if (::access(dir.c_str(), W_OK) == 0) return dir + "vdr.ini";
  std::string config;
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is passed over and HOME is tried. With
  // HOME=/home/u the result is /home/u/.config/vindra/vdr.ini.
  if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    config = xdg;
  else if (const char *home = std::getenv("HOME"); home && *home)
    config = std::string(home) + "/.config";
  if (config.empty()) return dir + "vdr.ini";
  return config + "/vindra/vdr.ini";
}

// An empty name removes the override. The name is looked up when the model resets itself, so
// calling this later does not by itself move a store that already exists.
void SetOptionsFileName(const std::string &fileName) {
  std::lock_guard<std::mutex> guard(gFileNameLock);
  gFileNameOverride = fileName;
}

// ---------------------------------------------------------------- the store

namespace {

struct TOptionsHolder {
  std::mutex Lock;
  std::unique_ptr<TOptionsDataModel> Model;
};

TOptionsHolder &Holder() {
  // The log outlives the store, which logs when it cannot save at exit.
  Dbg();
  // Local statics are destroyed in the reverse order of their construction. A model still held at
  // exit is destroyed with the holder, and its destructor then saves the settings.
  static TOptionsHolder holder;
  return holder;
}

}  // namespace

// The lock makes sure that two threads asking first do not create two models. It is held while the
// model is built and the file is read, and std::mutex is not recursive, so nothing on that path
// may call GetOptions. The returned pointer is not owned by the caller and is valid until
// FreeOptions.
TOptionsDataModel *GetOptionsModel() {
  TOptionsHolder &h = Holder();
  std::lock_guard<std::mutex> guard(h.Lock);
  if (!h.Model) h.Model = std::make_unique<TOptionsDataModel>();
  return h.Model.get();
}

TOptionsDataObject *GetOptions() { return GetOptionsModel()->Options(); }

// Saves and drops the store, after which pointers obtained from GetOptions are dangling. A later
// GetOptions creates a new store and reads the file again.
void FreeOptions() {
  TOptionsHolder &h = Holder();
  // Declared outside the locked block so that the model is destroyed, and its file written, after
  // the lock is released. Other threads do not wait for the disk, and code run while saving cannot
  // block on this lock.
  std::unique_ptr<TOptionsDataModel> model;
  {
    std::lock_guard<std::mutex> guard(h.Lock);
    model = std::move(h.Model);
  }
}

// Moves or adds the item to the front. With a limit of 3, adding b to a, b, c gives b, a, c, and
// adding d to that gives d, b, a. The item must not be a reference into the list itself, because
// erasing shifts the elements before it is copied.
void AddToRecentList(std::vector<std::string> &list, const std::string &item, int maxCount) {
  if (item.empty()) return;
  auto it = std::find_if(list.begin(), list.end(), [&](const std::string &s) { return SameText(s, item); });
  if (it != list.end()) list.erase(it);
  list.insert(list.begin(), item);
  // One call adds at most one entry, so dropping one keeps a list within its limit. A list that is
  // already longer is not cut down to it.
  if (static_cast<int>(list.size()) > maxCount) list.pop_back();
}

void AddToRecentList(std::vector<std::string> &list, const std::string &item) {
  AddToRecentList(list, item, GetOptions()->GetMaxRecentFiles());
}
