/*
 * Edits the common fields of a resource and, in the derived frame, those of a host. The bound
 * element is remembered by OID and looked up in the model for each display or write. User edits
 * pass Writes(), find the resource, set the writing flag, open an undo step and call the element's
 * setter. Two flags keep the directions apart: FFilling stops fields being filled from writing
 * back, and FWriting stops the frame's own changes from refilling it.
 */
#include "resframe.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"
#include "qt/spinedit.h"
#include "qt/vdrapplication.h"

namespace {
// Marks the frame as writing for the guard's lifetime: its own change
// notifications do not refill the field being typed in.
class TResWriting {
public:
  // The previous value is kept so that a nested guard, on leaving, does not clear a flag the outer
  // one still needs.
  explicit TResWriting(bool &flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TResWriting() { FFlag = FOld; }
  TResWriting(const TResWriting &) = delete;
  TResWriting &operator=(const TResWriting &) = delete;

private:
  bool &FFlag;
  bool FOld;
};
} // namespace

TFrameResource::TFrameResource(QWidget *parent) : TZQRFrame(parent) {
  FForm = new QFormLayout(this);
  FForm->setContentsMargins(6, 6, 6, 6);
  FName = new QLineEdit(this);
  FName->setObjectName("EName");
  FForm->addRow("&Name:", FName);
  FTime = new QLineEdit(this);
  FTime->setObjectName("ETime");
  FTime->setReadOnly(true);
  FForm->addRow("&Time:", FTime);
  // The time field exists and is filled, but its row stays hidden.
  FForm->setRowVisible(FTime, false);
  FDesc = new QPlainTextEdit(this);
  FDesc->setObjectName("MDesc");
  // Tab leaves the memo instead of inserting a tab character, and leaving it is what writes the
  // description.
  FDesc->setTabChangesFocus(true);
  FDesc->setMinimumHeight(48);
  FDesc->installEventFilter(this);
  FForm->addRow("&Description:", FDesc);
  // textEdited reports typing and not setText(), so filling the field does not come back here. The
  // writing flag is raised before the setter runs; a refill at that moment would move the cursor
  // to the end of the text.
  connect(FName, &QLineEdit::textEdited, this, Guarded([this](const QString &text) {
            if (!Writes()) return;
            std::unique_ptr<TZQRResource> r = Resource();
            if (!r) return;
            TResWriting writing(FWriting);
            TUndoStep step(Model(), FieldStepKey(FName, FOID));
            // Through the element's setter: the rename hooks run.
            r->SetName(text.toStdString());
          }));
  EndStepOnLeave(FName);
  // During construction this reaches the base version, so the host frame has to call its own at
  // the end of its constructor.
  ShowResource();
}

// Gives none when nothing is bound, no model is set or the OID is no longer found. Callers have to
// test the result each time, as an element can disappear between two edits.
std::unique_ptr<TZQRResource> TFrameResource::Resource() const {
  if (FOID.empty() || !Model()) return nullptr;
  pugi::xml_node n = Model()->FindNodeByOID(FOID);
  return n ? As<TZQRResource>(Model()->ObjectForNode(n)) : nullptr;
}

// The model is switched before the new OID is stored, because the OID is looked up in the current
// model. An invalid resource unbinds like null does. A standalone frame remembers the OID but
// shows empty fields; SetStandalone(false) then displays the resource.
void TFrameResource::SetResource(TZQRResource *resource) {
  if (resource && resource->Model() && resource->Model() != Model()) SetModel(resource->Model());
  FOID = resource && resource->Valid() ? resource->GetOID() : std::string();
  if (FStandalone)
    ClearStandalone();
  else
    ShowResource();
}

void TFrameResource::SetStandalone(bool on) {
  FStandalone = on;
  if (on)
    ClearStandalone();
  else
    ShowResource();
}

// Unlike the unbound state, the fields are empty and enabled, as the user is meant to enter values
// that go to no element.
void TFrameResource::ClearStandalone() {
  TResWriting filling(FFilling);
  FName->clear();
  FName->setEnabled(true);
  FDesc->clear();
  FDesc->setEnabled(true);
  FTime->clear();
  FTime->setEnabled(true);
}

// The whole filling runs under FFilling, so a field that reports the change does not write it
// back. Without a resource the name reads "New" and everything is disabled.
void TFrameResource::ShowResource() {
  TResWriting filling(FFilling);
  std::unique_ptr<TZQRResource> r = Resource();
  if (r) {
    FDesc->setEnabled(true);
    FDesc->setPlainText(QString::fromStdString(r->GetDescText()));
    FName->setText(QString::fromStdString(r->GetName()));
    FName->setEnabled(true);
    FTime->setText(QString::fromStdString(r->GetTime()));
    FTime->setEnabled(true);
  } else {
    FDesc->setEnabled(false);
    FDesc->clear();
    FName->setText("New");
    FName->setEnabled(false);
    FTime->clear();
    FTime->setEnabled(false);
  }
}

void TFrameResource::OnModelRefresh(TDataObject *object) {
  if (FWriting || FStandalone) return;
  // The tag is tested, not the OID, so a change to another host or group refills the fields as
  // well. Null means the whole document changed.
  if (!object || object->Tag() == "HOST" || object->Tag() == "GROUP") ShowResource();
}

void TFrameResource::WriteDesc() {
  if (!Writes()) return;
  std::unique_ptr<TZQRResource> r = Resource();
  if (!r) return;
  const std::string text = FDesc->toPlainText().toStdString();
  // Focus also leaves without an edit, and that must not create an undo step.
  if (text == r->GetDescText()) return;
  TResWriting writing(FWriting);
  TUndoStep step(Model());
  r->SetDescText(text);
}

bool TFrameResource::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FDesc && event->type() == QEvent::FocusOut) Guarded([this] { WriteDesc(); })();
  return TZQRFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- host

TFrameHost::TFrameHost(QWidget *parent) : TFrameResource(parent) {
  FIP = new QLineEdit(this);
  FIP->setObjectName("EIP");
  // The base form has name, time and description in rows 0 to 2. Inserting at 1, 2 and 3 gives
  // name, address, perf index, tunnel, hidden time, description.
  Form()->insertRow(1, "&Address:", FIP);
  FPerf = new TFloatSpinEdit(this);
  FPerf->setObjectName("EPerf");
  FPerf->SetPrecision(3);
  FPerf->SetMinValue(0);
  FPerf->SetMaxValue(10000);
  FPerf->SetIncrement(0.1);
  Form()->insertRow(2, "&Perf Index:", FPerf);
  FTunnel = new QCheckBox("SSH Tunnel Local Port:", this);
  FTunnel->setObjectName("cbTunnel");
  FPort = new TIntSpinEdit(this);
  FPort->setObjectName("ETunnel");
  SetPortRange(FPort);
  FPort->SetValue(1024);
  Form()->insertRow(3, FTunnel, FPort);

  connect(FIP, &QLineEdit::textEdited, this, Guarded([this](const QString &text) {
            if (!Writes()) return;
            if (auto h = As<TZQRHost>(Resource())) {
              TResWriting writing(FWriting);
              TUndoStep step(Model(), FieldStepKey(FIP, h->GetOID()));
              h->SetAddress(text.toStdString());
            }
          }));
  EndStepOnLeave(FIP);
  EndStepOnLeave(FPerf->EValue());
  EndStepOnLeave(FPort->EValue());
  // ShowResource() sets this value too; FFilling then makes Writes() false, so a shown value is
  // not stored as an edit.
  FPerf->OnChanged = [this](TCpSpinEdit *) {
    if (!Writes()) return;
    if (auto h = As<TZQRHost>(Resource())) {
      TResWriting writing(FWriting);
      TUndoStep step(Model(), FieldStepKey(FPerf, h->GetOID()));
      h->SetPerf(FPerf->Value());
    }
  };
  connect(FTunnel, &QCheckBox::clicked, this, Guarded([this](bool on) {
            // Done before the Writes() test so that the port follows the check box in a standalone
            // frame too.
            FPort->setEnabled(on && FTunnel->isEnabled());
            if (!Writes()) return;
            if (auto h = As<TZQRHost>(Resource())) {
              TResWriting writing(FWriting);
              TUndoStep step(Model());
              h->SetTunnel(on);
              // Sent while FWriting is set, so other listeners can react but this frame does not
              // refill itself.
              h->NotifyChanged();
            }
          }));
  FPort->OnChanged = [this](TCpSpinEdit *) {
    if (!Writes()) return;
    if (auto h = As<TZQRHost>(Resource())) {
      TResWriting writing(FWriting);
      TUndoStep step(Model(), FieldStepKey(FPort, h->GetOID()));
      h->SetTunnelPort(FPort->Value());
      h->NotifyChanged();
    }
  };
  // The fields exist now, so the host version can put them into their unbound state.
  ShowResource();
}

void TFrameHost::SetHost(TZQRHost *host) { SetResource(host); }

void TFrameHost::ClearStandalone() {
  TFrameResource::ClearStandalone();
  TResWriting filling(FFilling);
  FIP->clear();
  FIP->setEnabled(true);
  FPerf->SetValue(1);
  FPerf->setEnabled(true);
  FTunnel->setEnabled(true);
  // The check box keeps its state when the frame is cleared, and the port field follows it.
  FPort->setEnabled(FTunnel->isChecked());
}

void TFrameHost::ShowResource() {
  TFrameResource::ShowResource();
  if (!FIP) return;  // the base constructor's call
  TResWriting filling(FFilling);
  std::unique_ptr<TZQRHost> h = As<TZQRHost>(Resource());
  if (h) {
    FIP->setText(QString::fromStdString(h->GetAddress()));
    FIP->setEnabled(true);
    FPort->SetValue(h->GetTunnelPort());
    FTunnel->setChecked(h->GetTunnel());
    FTunnel->setEnabled(true);
    // Read after setChecked() above, since the port can be edited only with the tunnel on.
    FPort->setEnabled(FTunnel->isChecked());
    FPerf->SetValue(h->GetPerf());
    FPerf->setEnabled(true);
  } else {
    // With no host to show, the perf index reads 1, the same value a cleared standalone frame
    // starts with.
    FIP->clear();
    FPerf->SetValue(1);
    FIP->setEnabled(false);
    FPerf->setEnabled(false);
    FTunnel->setEnabled(false);
    FPort->setEnabled(false);
  }
}
