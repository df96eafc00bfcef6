// The service summary of one live host or group: a summary block with the
// resource's own rows, then one block per server service (program execution
// client, SOAP proxy, information service, runtime service) with the rows of
// its record; a service never queried shows the status "Unknown".
#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QScrollArea;
class TDataModel;
class TFrameMiniProp;
class TZQRResource;
class TZQRSysComponentObject;

enum TServicePropMode : int { spmHost = 0, spmGroup = 1 };

class TFrameLiveServiceProp : public QWidget {
  Q_OBJECT
public:
  explicit TFrameLiveServiceProp(QWidget *parent = nullptr);

  QScrollArea *ScrollBox1() const { return FScroll; }
  TFrameMiniProp *FrameHard() const { return FHard; }
  TFrameMiniProp *FramePEC() const { return FPEC; }
  TFrameMiniProp *FrameSOAPXY() const { return FSOAPXY; }
  TFrameMiniProp *FrameISD() const { return FISD; }
  TFrameMiniProp *FrameRT() const { return FRT; }

  // A live host (mode host) or group (mode group); kept by identity, so a
  // reply that replaces the resources leaves no dangling wrapper. None keeps
  // what was set.
  void SetResource(TZQRResource *resource);
  // Forgets the resource; the next Refresh empties the blocks.
  void ClearResource();
  bool HasResource() const { return !FOID.empty(); }
  // The resource shown, looked up again; none when unset or gone.
  std::unique_ptr<TZQRResource> Resource() const;
  int Mode() const { return FMode; }

  // Fills the blocks from the resource and its service records.
  void Refresh();

  // The "Enabled" row of the summary was clicked.
  std::function<void(TFrameLiveServiceProp *sender)> OnEnabledClick;
  // Once per service block at each refresh: its record when it has jobs, else none.
  std::function<void(TFrameLiveServiceProp *sender, TZQRSysComponentObject *record)> OnServiceJobs;

private:
  void ApplyMode();

  QScrollArea *FScroll;
  TFrameMiniProp *FHard;
  TFrameMiniProp *FPEC;
  TFrameMiniProp *FSOAPXY;
  TFrameMiniProp *FISD;
  TFrameMiniProp *FRT;
  TDataModel *FModel = nullptr;
  std::string FOID;
  int FMode = spmHost;
};
