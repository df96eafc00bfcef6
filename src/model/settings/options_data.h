// The settings store: one XML document ("vdr.ini") with a section element per
// group of settings, and the settings object through which the whole program
// reads and writes them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/doc/datamodel.h"

// User name of the monitor's login when none is stored.
extern const char *const KVCDefaultUser;
// Command line of the server control script when no list is stored.
extern const char *const ZavroctlDefaultCommand;

class EOptionsError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TSSLSettings {
  bool Enabled = false;
  std::string KeyFile;
  std::string CertFile;
  std::string CAFile;
};

// A window's placement: show state (1 normal, 2 minimised, 3 maximised) and
// its normal (restored) bounds.
struct TFormPlacement {
  int Show = 1;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

class TOptionsDataModel;

class TOptionsDataObject : public TDataObject {
public:
  // Not entered in any model's wrapper list: reloads of the store keep it.
  explicit TOptionsDataObject(TOptionsDataModel *owner);

  TOptionsDataModel *OptionsModel() const { return FOwner; }

  // Writes the values a first run starts with.
  void SetDefaults();

  // WND_OPT
  int GetOptionsPageIndex() const;
  void SetOptionsPageIndex(int n);

  // PEC
  int GetPecPort() const;
  void SetPecPort(int n);
  std::string GetPecSshCommand() const;
  void SetPecSshCommand(const std::string &s);
  std::string GetPecSshPath() const;
  void SetPecSshPath(const std::string &s);
  std::string GetPecUser() const;
  void SetPecUser(const std::string &s);
  std::vector<std::string> GetZavroctlCommands() const;
  void SetZavroctlCommands(const std::vector<std::string> &list);
  int GetZavroctlCommandIndex() const;
  void SetZavroctlCommandIndex(int n);
  // The selected control-script command line; raises EOptionsError
  // "Empty zavroctl command" when the index selects no entry or an empty one.
  std::string GetZavroctlCommand() const;
  // Held in memory only, never written to the file.
  const std::string &GetPecPassword() const { return FPecPassword; }
  void SetPecPassword(const std::string &s) { FPecPassword = s; }
  bool IsPecLoginIncomplete() const;

  // COMM
  int GetCommTimeout() const;
  void SetCommTimeout(int n);

  // VIEW, PAINTER
  bool GetViewToolText() const;
  void SetViewToolText(bool b);
  int GetSelectionColor() const;
  void SetSelectionColor(int n);
  bool GetPainterSPTX() const;
  void SetPainterSPTX(bool b);
  bool GetPainterSTPX() const;
  void SetPainterSTPX(bool b);

  // GUI
  bool GetShowXMLTab() const;
  void SetShowXMLTab(bool b);
  bool GetShowZQRTab() const;
  void SetShowZQRTab(bool b);
  bool GetShowDesignTab() const;
  void SetShowDesignTab(bool b);
  bool GetShowServerErrors() const;
  void SetShowServerErrors(bool b);
  bool GetShowCheckResults() const;
  void SetShowCheckResults(bool b);
  bool GetOverwriteAccessArgs() const;  // set by editing the file only
  std::vector<std::string> GetServerAddresses() const;
  void SetServerAddresses(const std::vector<std::string> &list);
  int GetServerAddressIndex() const;
  void SetServerAddressIndex(int n);
  std::vector<std::string> GetRecentFiles() const;
  void SetRecentFiles(const std::vector<std::string> &list);
  int GetMaxRecentFiles() const;  // set by editing the file only

  // ZQRGEN
  bool GetZQRGenDescComments() const;
  void SetZQRGenDescComments(bool b);
  int GetZQRGenLevel() const;
  void SetZQRGenLevel(int n);
  bool GetZQRGenUniqueProgNames() const;
  void SetZQRGenUniqueProgNames(bool b);

  // ISDCLIENT, RUNTIMECLIENT
  int GetISDClientPort() const;
  void SetISDClientPort(int n);
  int GetRuntimeClientPort() const;
  void SetRuntimeClientPort(int n);

  // RESLIVE
  bool GetResLiveDownload() const;
  void SetResLiveDownload(bool b);
  bool GetResLiveLoad() const;
  void SetResLiveLoad(bool b);
  std::string GetResLiveLoadFileName() const;
  void SetResLiveLoadFileName(const std::string &s);
  int GetResLiveAccessMode() const;
  void SetResLiveAccessMode(int n);

  // SSL
  bool GetSSLEnable() const;
  void SetSSLEnable(bool b);
  std::string GetSSLCAFile() const;
  void SetSSLCAFile(const std::string &s);
  std::string GetSSLCertFile() const;
  void SetSSLCertFile(const std::string &s);
  std::string GetSSLKeyFile() const;
  void SetSSLKeyFile(const std::string &s);
  void GetSSLSettings(TSSLSettings &settings) const;
  TSSLSettings GetSSLSettings() const;

  // UDDI
  std::string GetUddiCommand() const;
  void SetUddiCommand(const std::string &s);
  std::string GetUddiDir() const;
  void SetUddiDir(const std::string &s);
  std::string GetUddiRegistryURL() const;
  void SetUddiRegistryURL(const std::string &s);

  // LAYOUT
  double GetLayNodeSep() const;
  void SetLayNodeSep(double x);  // negative values are stored as 0
  double GetLayLayerSep() const;
  void SetLayLayerSep(double x);  // negative values are stored as 0
  int GetLayMaxCrossIter() const;
  void SetLayMaxCrossIter(int n);  // values below 1 are stored as 1
  int GetLayMaxSpringIter() const;
  void SetLayMaxSpringIter(int n);  // values below 1 are stored as 1
  bool GetLaySpecialRanking() const;
  void SetLaySpecialRanking(bool b);
  double GetLayRotationAngle() const;
  void SetLayRotationAngle(double x);
  double GetLayStretchAmount() const;
  void SetLayStretchAmount(double x);
  bool GetLayStretchHorizontal() const;
  void SetLayStretchHorizontal(bool b);
  bool GetLayStretchVertical() const;
  void SetLayStretchVertical(bool b);
  bool GetLayMoveParamNodes() const;
  void SetLayMoveParamNodes(bool b);
  bool GetLayMoveSingleParamNodes() const;
  void SetLayMoveSingleParamNodes(bool b);

  // LAYOUTSTRATEGY
  int GetLayStratEdgeStraightening() const;
  void SetLayStratEdgeStraightening(int n);
  int GetLayStratCptsRemoval() const;
  void SetLayStratCptsRemoval(int n);
  int GetLayStratHierarchyAlignment() const;
  void SetLayStratHierarchyAlignment(int n);

  // KVC
  std::string GetKVCUser() const;
  void SetKVCUser(const std::string &s);
  bool GetConfirmLogout() const;
  void SetConfirmLogout(bool b);
  bool GetRememberPassword() const;
  // Turning it off empties the stored password first.
  void SetRememberPassword(bool b);
  std::string GetKVCPassword() const;
  // Stored reversed while remembering is on, else emptied.
  void SetKVCPassword(const std::string &s);
  std::vector<std::string> GetRecentProcessFiles() const;
  void SetRecentProcessFiles(const std::vector<std::string> &list);
  std::vector<std::string> GetRecentResourceFiles() const;
  void SetRecentResourceFiles(const std::vector<std::string> &list);

  // VDR
  std::string GetVDRDir() const;
  void SetVDRDir(const std::string &s);
  std::string GetJavacPath() const;
  void SetJavacPath(const std::string &s);
  bool GetVDREnabled() const;
  void SetVDREnabled(bool b);
  std::string GetVDRClassPath() const;
  void SetVDRClassPath(const std::string &s);
  // Defaults to VDR/DIR + "/config/vindra.config".
  std::string GetVDRConfigFile() const;
  void SetVDRConfigFile(const std::string &s);

  // WSDL
  std::string GetWSDLURL() const;
  void SetWSDLURL(const std::string &s);
  std::vector<std::string> GetWSDLHistory() const;
  void SetWSDLHistory(const std::vector<std::string> &list);

  // Window placements under "WND_" + form name. Loading starts from the
  // window's present bounds for the keys that are missing; Show defaults to 1.
  void SaveFormPlacement(const std::string &formName, const TFormPlacement &placement);
  TFormPlacement LoadFormPlacement(const std::string &formName, const TFormPlacement &present) const;

  // The entry page of the HTML help: program directory +
  // "../doc/help/index.html"; not a stored setting.
  std::string GetHelpFileName() const;

  // The recent-list rule with this store's GUI/MAXRFL.
  void AddToRecentList(std::vector<std::string> &list, const std::string &item) const;

  // Typed access to any section and key (readers never create elements).
  pugi::xml_node Section(const char *section) const;
  pugi::xml_node SectionForWrite(const char *section);
  int ReadInt(const char *section, const char *key, int def) const;
  void WriteInt(const char *section, const char *key, int n);
  bool ReadBool(const char *section, const char *key, bool def) const;
  void WriteBool(const char *section, const char *key, bool b);
  double ReadFloat(const char *section, const char *key, double def) const;
  void WriteFloat(const char *section, const char *key, double x);
  std::string ReadStr(const char *section, const char *key, const std::string &def = std::string()) const;
  void WriteStr(const char *section, const char *key, const std::string &s);
  std::vector<std::string> ReadList(const char *section, const char *key,
                                    const std::vector<std::string> &defaults = {}) const;
  void WriteList(const char *section, const char *key, const std::vector<std::string> &list);

private:
  TOptionsDataModel *FOwner;
  std::string FPecPassword;
};

class TOptionsDataModel : public TDataModel {
public:
  // The store for the given settings file (empty: OptionsFileName()); starts
  // with the reset values, then loads the file when it exists.
  explicit TOptionsDataModel(const std::string &fileName = std::string());
  // Saves the settings; the previous file stays as name + "~". Never throws.
  ~TOptionsDataModel() override;

  std::string GetDefaultXML() override;
  void DoNew() override;
  void DoChange() override;
  // Creates the settings folder when needed and keeps the file private.
  void Save() override;

  TOptionsDataObject *Options() { return FOptions.get(); }

private:
  void LoadSettingsFile(const std::string &fileName);

  std::string FWantedFileName;
  std::unique_ptr<TOptionsDataObject> FOptions;
};

// The folder of the program file, with a trailing '/'.
std::string GetProgramDir();
// The settings file in force: the one set by SetOptionsFileName, else the
// environment variable VDR_INI, else "vdr.ini" in the program folder when that
// folder is writable, else $XDG_CONFIG_HOME/vindra/vdr.ini.
std::string OptionsFileName();
// Points the store at another file; takes effect when the store is next created.
void SetOptionsFileName(const std::string &fileName);

// The process-wide settings object, created and loaded on first use.
TOptionsDataObject *GetOptions();
TOptionsDataModel *GetOptionsModel();
// Saves and frees the process-wide store (at shut-down, or between tests).
void FreeOptions();

// Empty items change nothing; otherwise an entry equal to the item (letter case
// ignored) is removed, the item goes to the top, and one entry is dropped from
// the end when the list is then longer than maxCount.
void AddToRecentList(std::vector<std::string> &list, const std::string &item, int maxCount);
// Same, with the settings' GUI/MAXRFL.
void AddToRecentList(std::vector<std::string> &list, const std::string &item);
