// Opening links, mail addresses and documents with the desktop's own
// programs (a browser, a mail client, a viewer). Tests record instead.
#pragma once

#include <string>
#include <vector>

class IUrlOpener {
public:
  virtual ~IUrlOpener() = default;
  // A link ("http://...", "mailto:...") or a local file; true when the
  // desktop accepted it.
  virtual bool OpenUrl(const std::string &target) = 0;
};

// Keeps every target; answers with Result.
class TRecordingUrlOpener : public IUrlOpener {
public:
  bool OpenUrl(const std::string &target) override {
    Opened.push_back(target);
    return Result;
  }
  std::vector<std::string> Opened;
  bool Result = true;
};

// The opener in force, or null (then nothing is opened).
IUrlOpener *GetUrlOpener();
// Installs an opener (not owned); null removes it.
void SetUrlOpener(IUrlOpener *opener);
// Opens the target through the installed opener; false without one.
bool OpenUrl(const std::string &target);
