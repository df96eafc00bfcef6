/*
 * Builds the pages of the options dialog and moves values between their fields and a
 * TOptionsDataObject. The Add helpers of TOptFrame create a field and record it with its getter,
 * setter and reset value; Load, Save and SetDefaults then run over those records. Pages with
 * fields that do not fit the records override these methods, call the base version first and
 * handle the rest themselves. Bind must come first, since Load and Save do nothing without an
 * options object. CheckInput belongs before Save, which passes over numbers it cannot read without
 * a message.
 */
#include "optframes.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/optionspages.h"
#include "model/settings/options_data.h"
#include "qt/spinedit.h"
#include "qt/vdrapplication.h"

namespace {

QString QStr(const std::string &s) { return QString::fromStdString(s); }
std::string StdStr(const QString &s) { return s.toStdString(); }

// Holds the opener in a function-local static, built at first use, so it can be set before other
// globals of the program are ready. The reference returned serves both for setting and for
// reading.
std::function<void()> &TestFormOpener() {
  static std::function<void()> opener;
  return opener;
}

// Places a field over the run of blanks in a label's caption, so that the
// caption reads around it ("Spring Embedder:  [50]  # iterations").
class TGapPlacer : public QObject {
public:
  // The label owns the placer, so nobody has to delete it. The field must already be a child of
  // the label, because Place computes its position in label coordinates. The minimum height keeps
  // a field taller than the caption from being cut off.
  TGapPlacer(QLabel *label, QWidget *field) : QObject(label), FLabel(label), FField(field) {
    label->installEventFilter(this);
    label->setMinimumHeight(field->sizeHint().height());
    Place();
  }
  // A resize changes the vertical centre and a new font changes the width of the blanks, so both
  // need a new placement. The event is passed on, as the label still has to handle it.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == FLabel && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                              event->type() == QEvent::Show))
      Place();
    return QObject::eventFilter(watched, event);
  }

private:
  void Place() {
    const QString text = FLabel->text();
    // Three blanks in a row mark the gap, so the single blanks between words are not mistaken for
    // it. A caption without such a run leaves the field where it is.
    qsizetype start = text.indexOf("   ");
    if (start < 0) return;
    qsizetype end = start;
    while (end < text.size() && text[end] == ' ') ++end;
    QFontMetrics fm(FLabel->font());
    int margin = FLabel->contentsMargins().left() + FLabel->margin();
    // One blank stays free on either side of the field. In "Max:     x" with five blanks, start is
    // 4 and end is 9, so the field reaches from the width of the first 5 characters to the width
    // of the first 8.
    int x0 = margin + fm.horizontalAdvance(text.left(start + 1));
    int x1 = margin + fm.horizontalAdvance(text.left(end - 1));
    int h = FField->sizeHint().height();
    // Centred vertically: a label 30 high and a field 22 high give y = 4. The limits keep the
    // field inside the top edge and at least 24 pixels wide, even when the gap is narrow.
    FField->setGeometry(x0, std::max(0, (FLabel->height() - h) / 2), std::max(24, x1 - x0), h);
  }
  QLabel *FLabel;
  QWidget *FField;
};

// A row of a caption and a field that takes the rest of the width.
QHBoxLayout *LabelledRow(QVBoxLayout *layout, QLabel *label, QWidget *field) {
  auto *row = new QHBoxLayout;
  row->addWidget(label);
  // The stretch factor gives all spare width to the field, while the label keeps its natural size.
  row->addWidget(field, 1);
  layout->addLayout(row);
  return row;
}

QLabel *NewLabel(QWidget *parent, const QString &objectName, const QString &caption) {
  auto *l = new QLabel(caption, parent);
  l->setObjectName(objectName);
  return l;
}

} // namespace

// The design page looks at the opener when it is built and again on Load, so one set later enables
// the test button only at the next Load.
void SetTestFormOpener(std::function<void()> opener) { TestFormOpener() = std::move(opener); }

// ---------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, QWidget *parent) : QGroupBox(title, parent) {
  FGroup = new QButtonGroup(this);
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  for (int i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], this);
    b->setObjectName(QString("Item%1").arg(i));
    // The id is the position in the item list, which makes checkedId the item index and lets
    // settings store it directly.
    FGroup->addButton(b, i);
    layout->addWidget(b);
  }
}

// The result is -1 while no item is chosen; Save relies on this to leave the stored value alone.
int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  // An index without a button, such as -1 or a stored number beyond the last item, falls through
  // and clears the choice.
  if (QAbstractButton *b = FGroup->button(index)) {
    b->setChecked(true);
    return;
  }
  // An exclusive group cannot uncheck its last button directly.
  FGroup->setExclusive(false);
  for (QAbstractButton *b : FGroup->buttons()) b->setChecked(false);
  // Must be switched back on, or several items could be chosen at the same time.
  FGroup->setExclusive(true);
}

int TRadioGroup::Count() const { return static_cast<int>(FGroup->buttons().size()); }

// Returns null for an index outside the list.
QRadioButton *TRadioGroup::Button(int index) const { return qobject_cast<QRadioButton *>(FGroup->button(index)); }

// ---------------------------------------------------------------- TColorGrid

namespace {
constexpr int kColorCell = 22;
// Whole rows only: the cell count has to be a multiple of the column count, or CellAt would refuse
// clicks on the cells of a last, partial row.
constexpr int kColorRows = kColorGridCount / kColorGridColumns;

QColor GridQColor(int cell) {
  // Red is in the lowest byte and blue in the third: 0xFF8000 reads as red 0, green 128, blue 255.
  // Passing the number to QColor as it is would swap red and blue.
  int c = ColorGridColor(cell);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

TColorGrid::TColorGrid(QWidget *parent) : QWidget(parent) {
  // The cells have a fixed pixel size, so a layout must not stretch the widget.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// The extra pixel is for the closing border: a cell 22 wide is outlined at x = 0 and x = 22, which
// takes 23 pixels. Neighbouring cells share their border line.
QSize TColorGrid::sizeHint() const { return QSize(kColorGridColumns * kColorCell + 1, kColorRows * kColorCell + 1); }
QSize TColorGrid::minimumSizeHint() const { return sizeHint(); }

// Cells are numbered row by row from the top left. Column 3 of row 1 starts at x = 66 and y = 22.
// A number outside the grid gives an empty rectangle.
QRect TColorGrid::CellRect(int cell) const {
  if (cell < 0 || cell >= kColorGridCount) return QRect();
  return QRect((cell % kColorGridColumns) * kColorCell, (cell / kColorGridColumns) * kColorCell, kColorCell,
               kColorCell);
}

int TColorGrid::CellAt(const QPoint &pos) const {
  // Needed before the division, which rounds towards zero: x = -5 would otherwise count as column
  // 0.
  if (pos.x() < 0 || pos.y() < 0) return -1;
  // The reverse of CellRect: the point (50, 30) lies in column 2 of row 1. The closing border line
  // on the right or at the bottom belongs to no cell and gives -1.
  int col = pos.x() / kColorCell, row = pos.y() / kColorCell;
  if (col >= kColorGridColumns || row >= kColorRows) return -1;
  return row * kColorGridColumns + col;
}

void TColorGrid::SetForegroundIndex(int index) {
  // Every number outside the grid is turned into -1, "no cell chosen", so the paint code can use
  // any other value without a check.
  if (index < -1 || index >= kColorGridCount) index = -1;
  if (index == FForeground) return;
  FForeground = index;
  update();
  // Sent for changes made by code as well, such as a Load, and not just for clicks. Setting the
  // present index again sends nothing.
  emit ForegroundChanged(index);
}

void TColorGrid::paintEvent(QPaintEvent *) {
  QPainter p(this);
  for (int i = 0; i < kColorGridCount; ++i) {
    QRect r = CellRect(i);
    // The fill leaves out the top and left lines, which hold the border shared with the
    // neighbours.
    p.fillRect(r.adjusted(1, 1, 0, 0), GridQColor(i));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
  }
  // Drawn after all cells, so that no neighbour paints over the mark.
  if (FForeground >= 0) {
    QRect r = CellRect(FForeground).adjusted(2, 2, -2, -2);
    QColor c = GridQColor(FForeground);
    // The mark is black on light cells and white on dark ones: a white cell has grey value 255 and
    // gets black, a pure blue one lies far below 128 and gets white.
    p.setPen(QPen(qGray(c.rgb()) > 128 ? Qt::black : Qt::white, 1));
    p.drawRect(r);
    QFont f = font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, "FG");
  }
}

void TColorGrid::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  int cell = CellAt(event->position().toPoint());
  // A click beside the cells keeps the present choice and does not clear it.
  if (cell >= 0) SetForegroundIndex(cell);
}

// ---------------------------------------------------------------- TOptFrame

TOptFrame::TOptFrame(QWidget *parent) : QWidget(parent) {
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(6, 6, 6, 6);
  FLayout->setSpacing(6);
}

// The pointer is only borrowed, so the options object has to outlive the binding. Binding null
// does not empty the page but puts the reset values into it.
void TOptFrame::Bind(TOptionsDataObject *options) {
  FOptions = options;
  if (FOptions)
    Load();
  else
    SetDefaults();
}

// Fills the recorded fields through their member function pointers. Overrides call this first and
// then load the fields they handle on their own.
void TOptFrame::Load() {
  if (!FOptions) return;
  TOptionsDataObject &o = *FOptions;
  // Check boxes may come without a getter and are then skipped. Radio groups, edits and spin
  // fields are called without a test, so they need both a getter and a setter.
  for (const TCheckBinding &b : FChecks)
    if (b.Get) b.Box->setChecked((o.*b.Get)());
  // A stored number that matches no item leaves the group without a choice, and Save then keeps
  // that number.
  for (const TRadioBinding &b : FRadios) b.Group->SetItemIndex((o.*b.Get)());
  for (const TEditBinding &b : FEdits) b.Edit->setText(QStr((o.*b.Get)()));
  for (const TSpinBinding &b : FSpins) b.Spin->SetValue((o.*b.Get)());
}

// Changes the fields only; the options object sees the reset values at the next Save.
void TOptFrame::SetDefaults() {
  // A negative reset value means "leave as it is"; 0 clears the box and other values tick it.
  for (const TCheckBinding &b : FChecks)
    if (b.Reset >= 0) b.Box->setChecked(b.Reset != 0);
  for (const TRadioBinding &b : FRadios)
    if (b.Reset >= 0) b.Group->SetItemIndex(b.Reset);
  // Edits carry no reset value, so their default is always an empty text.
  for (const TEditBinding &b : FEdits) b.Edit->clear();
  for (const TSpinBinding &b : FSpins) b.Spin->SetValue(b.Reset);
}

// Writes without checking, so the caller should run CheckInput first. Overrides call this one
// before storing their own fields.
void TOptFrame::Save() {
  if (!FOptions) return;
  TOptionsDataObject &o = *FOptions;
  for (const TCheckBinding &b : FChecks)
    if (b.Set) (o.*b.Set)(b.Box->isChecked());
  // A radio group without a choice keeps the stored value.
  for (const TRadioBinding &b : FRadios)
    if (b.Group->ItemIndex() >= 0) (o.*b.Set)(b.Group->ItemIndex());
  for (const TEditBinding &b : FEdits) (o.*b.Set)(StdStr(b.Edit->text()));
  for (const TSpinBinding &b : FSpins) {
    // Text still being typed is taken as if the field had been left.
    b.Spin->SetValue(b.Spin->GetValue());
    (o.*b.Set)(b.Spin->Value());
  }
}

// The base page accepts everything. An empty text means that the input is valid; an override
// returns the message and names the field at fault.
std::string TOptFrame::CheckInput(QWidget **) const { return {}; }

QGroupBox *TOptFrame::AddGroup(const QString &objectName, const QString &title) {
  auto *g = new QGroupBox(title, this);
  g->setObjectName(objectName);
  // The box needs its vertical layout from the start, because GroupLayout hands out exactly this
  // one to the Add helpers.
  auto *l = new QVBoxLayout(g);
  l->setSpacing(4);
  FLayout->addWidget(g);
  return g;
}

// Works for boxes made by AddGroup; one without a vertical layout gives null, which the Add
// helpers would not survive.
QVBoxLayout *TOptFrame::GroupLayout(QGroupBox *group) { return qobject_cast<QVBoxLayout *>(group->layout()); }

QCheckBox *TOptFrame::AddCheck(QVBoxLayout *layout, const QString &objectName, const QString &caption, TBoolGet get,
                               TBoolSet set, int reset) {
  // The parent is taken from the layout, so the layout must already belong to a widget. The same
  // holds for the other Add helpers.
  auto *c = new QCheckBox(caption, layout->parentWidget());
  c->setObjectName(objectName);
  layout->addWidget(c);
  FChecks.push_back({c, get, set, reset});
  return c;
}

TRadioGroup *TOptFrame::AddRadioGroup(QVBoxLayout *layout, const QString &objectName, const QString &title,
                                      const QStringList &items, TIntGet get, TIntSet set, int reset) {
  // The items become the stored numbers 0, 1, 2 and so on in the order given, so the order of a
  // list must not change once settings have been saved.
  auto *g = new TRadioGroup(title, items, layout->parentWidget());
  g->setObjectName(objectName);
  layout->addWidget(g);
  FRadios.push_back({g, get, set, reset});
  return g;
}

QLineEdit *TOptFrame::AddEdit(QVBoxLayout *layout, const QString &objectName, TStrGet get, TStrSet set) {
  auto *e = new QLineEdit(layout->parentWidget());
  e->setObjectName(objectName);
  layout->addWidget(e);
  FEdits.push_back({e, get, set});
  return e;
}

// The reset value is used by SetDefaults alone; the field does not get it on creation, so it shows
// a meaningful number only after Bind.
TIntSpinEdit *TOptFrame::AddIntSpin(QVBoxLayout *layout, const QString &objectName, TIntGet get, TIntSet set,
                                    int reset, int minValue, int maxValue, int increment) {
  auto *s = new TIntSpinEdit(layout->parentWidget());
  s->setObjectName(objectName);
  s->SetMaxValue(maxValue);
  s->SetMinValue(minValue);
  s->SetIncrement(increment);
  s->setMaximumWidth(120);
  layout->addWidget(s);
  FSpins.push_back({s, get, set, reset});
  return s;
}

// ---------------------------------------------------------------- TFrameUserPass

TFrameUserPass::TFrameUserPass(QWidget *parent) : QWidget(parent) {
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  FUser = new QLineEdit(this);
  FUser->setObjectName("EUser");
  FPass = new QLineEdit(this);
  FPass->setObjectName("EPass");
  // The typed characters are masked on screen, while GetPassword still returns the plain text.
  FPass->setEchoMode(QLineEdit::Password);
  auto *lUser = NewLabel(this, "Label1", "User Name:");
  auto *lPass = NewLabel(this, "Label2", "Password:");
  lUser->setBuddy(FUser);
  lPass->setBuddy(FPass);
  grid->addWidget(lUser, 0, 0);
  grid->addWidget(FUser, 0, 1);
  grid->addWidget(lPass, 1, 0);
  grid->addWidget(FPass, 1, 1);
  grid->setColumnStretch(1, 1);
}

std::string TFrameUserPass::GetUser() const { return StdStr(FUser->text()); }
void TFrameUserPass::SetUser(const std::string &user) { FUser->setText(QStr(user)); }
std::string TFrameUserPass::GetPassword() const { return StdStr(FPass->text()); }
void TFrameUserPass::SetPassword(const std::string &password) { FPass->setText(QStr(password)); }

// ---------------------------------------------------------------- TFrameOptResMgr

TFrameOptResMgr::TFrameOptResMgr(QWidget *parent) : TOptFrame(parent) {
  // Both radio buttons are children of this box, and Qt makes buttons of one parent exclude each
  // other. That is why they need no button group, and why the access mode below, with a parent of
  // its own, does not interfere.
  auto *source = new QGroupBox(this);
  source->setObjectName("GroupBox1");
  auto *sl = new QVBoxLayout(source);
  sl->setSpacing(4);
  FDownload = new QRadioButton("Download Resources from server", source);
  FDownload->setObjectName("rrDownload");
  FLoad = new QRadioButton("Load Resources from file:", source);
  FLoad->setObjectName("rrLoad");
  sl->addWidget(FDownload);
  sl->addWidget(FLoad);
  auto *row = new QHBoxLayout;
  row->addSpacing(18);
  FFileName = new QLineEdit(source);
  FFileName->setObjectName("erFilename");
  FBrowse = new QToolButton(source);
  FBrowse->setObjectName("brBrowse");
  FBrowse->setText("...");
  row->addWidget(FFileName, 1);
  row->addWidget(FBrowse);
  sl->addLayout(row);
  PageLayout()->addWidget(source);
  // The reset value -1 makes SetDefaults leave the access mode as it is.
  AddRadioGroup(PageLayout(), "rgDisplay", "Resource Access Mode", {"Direct connection", "Tunnel through server"},
                &TOptionsDataObject::GetResLiveAccessMode, &TOptionsDataObject::SetResLiveAccessMode, -1);
  PageLayout()->addStretch(1);
  // A switch toggles both buttons, so rrClick runs twice. That does no harm, as it only reads the
  // present state of FLoad.
  connect(FDownload, &QRadioButton::toggled, this, [this] { rrClick(); });
  connect(FLoad, &QRadioButton::toggled, this, [this] { rrClick(); });
  connect(FBrowse, &QToolButton::clicked, this, Guarded([this] { brBrowseClick(); }));
  // Nothing is chosen yet and no signal has been sent, so the file fields are disabled here by
  // hand.
  rrClick();
}

// The file name counts only when loading from a file. Disabling the field keeps its text, so
// switching back and forth loses nothing.
void TFrameOptResMgr::rrClick() {
  bool on = FLoad->isChecked();
  FFileName->setEnabled(on);
  FBrowse->setEnabled(on);
}

void TFrameOptResMgr::brBrowseClick() {
  // The page brings no file dialog of its own: its user supplies one in OnBrowse. The callback
  // must return true and a name that is not empty; otherwise the old file name stays.
  if (!OnBrowse) return;
  std::string name;
  if (OnBrowse(name) && !name.empty()) FFileName->setText(QStr(name));
}

void TFrameOptResMgr::Load() {
  TOptFrame::Load();
  if (!Options()) return;
  // The load flag alone decides which button is chosen; the stored download flag is not consulted
  // here.
  if (Options()->GetResLiveLoad())
    FLoad->setChecked(true);
  else
    FDownload->setChecked(true);
  FFileName->setText(QStr(Options()->GetResLiveLoadFileName()));
  // Setting a button that is set already sends no signal, so the state of the file fields is
  // brought in line explicitly.
  rrClick();
}

void TFrameOptResMgr::SetDefaults() {
  TOptFrame::SetDefaults();
  FDownload->setChecked(true);
  FFileName->clear();
  rrClick();
}

void TFrameOptResMgr::Save() {
  TOptFrame::Save();
  if (!Options()) return;
  // The two flags are separate settings and are written together, so that choosing one source also
  // clears the flag of the other.
  Options()->SetResLiveDownload(FDownload->isChecked());
  Options()->SetResLiveLoad(FLoad->isChecked());
  Options()->SetResLiveLoadFileName(StdStr(FFileName->text()));
}

// ---------------------------------------------------------------- TFrameOptPEC

TFrameOptPEC::TFrameOptPEC(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *ssh = AddGroup("GroupBox1", "SSH Client Setup");
  FSshPath = new QLineEdit(ssh);
  FSshPath->setObjectName("ESSHPath");
  auto *lSsh = NewLabel(ssh, "Label1", "SSH Binary:");
  lSsh->setBuddy(FSshPath);
  LabelledRow(GroupLayout(ssh), lSsh, FSshPath);

  QGroupBox *remote = AddGroup("GroupBox2", "Remote Path to 'zavroctl' script");
  FCommand = new QComboBox(remote);
  FCommand->setObjectName("ERemoteCommand");
  FCommand->setEditable(true);
  // Pressing Enter must not add the typed command to the list; Save does that step through
  // CommitCommandText.
  FCommand->setInsertPolicy(QComboBox::NoInsert);
  auto *lCmd = NewLabel(remote, "Label2", "Command:");
  lCmd->setBuddy(FCommand);
  LabelledRow(GroupLayout(remote), lCmd, FCommand);

  QGroupBox *user = AddGroup("GroupBox3", "User Identification");
  FUserPass = new TFrameUserPass(user);
  FUserPass->setObjectName("FrameUserPass1");
  GroupLayout(user)->addWidget(FUserPass);
  PageLayout()->addStretch(1);
  setMinimumSize(300, 250);
}

void TFrameOptPEC::Load() {
  TOptFrame::Load();
  if (!Options()) return;
  TOptionsDataObject &o = *Options();
  // One field shows two settings, the folder and the program name; Save takes them apart again
  // with SplitSshPath.
  FSshPath->setText(QStr(JoinSshPath(o.GetPecSshPath(), o.GetPecSshCommand())));
  // Without this, binding the page a second time would list the commands twice.
  FCommand->clear();
  for (const std::string &c : o.GetZavroctlCommands()) FCommand->addItem(QStr(c));
  int index = o.GetZavroctlCommandIndex();
  // A stored index that does not fit the list becomes -1: with three commands, 0 to 2 are valid
  // and 3 selects nothing.
  FCommand->setCurrentIndex(index >= 0 && index < FCommand->count() ? index : -1);
  FUserPass->SetUser(o.GetPecUser());
  FUserPass->SetPassword(o.GetPecPassword());
}

void TFrameOptPEC::SetDefaults() {
  TOptFrame::SetDefaults();
  FSshPath->clear();
  FCommand->setCurrentIndex(-1);
  // The order matters: a change of the index rewrites the edit text, so the default command has to
  // be set after it. The entries of the list stay.
  FCommand->setEditText(ZavroctlDefaultCommand);
  FUserPass->SetUser("");
  FUserPass->SetPassword("");
}

void TFrameOptPEC::Save() {
  TOptFrame::Save();
  if (!Options()) return;
  TOptionsDataObject &o = *Options();
  std::string folder, program;
  SplitSshPath(StdStr(FSshPath->text()), folder, program);
  o.SetPecSshPath(folder);
  o.SetPecSshCommand(program);
  std::vector<std::string> items;
  for (int i = 0; i < FCommand->count(); ++i) items.push_back(StdStr(FCommand->itemText(i)));
  // The list and the index belong together: the index returned here refers to the list stored
  // right after it, so both must be written in the same Save.
  int index = CommitCommandText(items, StdStr(FCommand->currentText()));
  o.SetZavroctlCommands(items);
  o.SetZavroctlCommandIndex(index);
  o.SetPecUser(FUserPass->GetUser());
  // Only in memory: the password never reaches the file.
  o.SetPecPassword(FUserPass->GetPassword());
}

// ---------------------------------------------------------------- TFrameOptView

TFrameOptView::TFrameOptView(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *task = AddGroup("GroupBox1", "Task Boxes");
  // Without getter and setter and with reset value -1, this box is passed over by Load, Save and
  // SetDefaults and so keeps the tick set here.
  auto *taskName = AddCheck(GroupLayout(task), "CheckBox1", "Show Task Name", nullptr, nullptr, -1);
  taskName->setChecked(true);
  taskName->setEnabled(false);  // task names are always shown
  AddCheck(GroupLayout(task), "CheckBox2", "Show Program/Process Name", &TOptionsDataObject::GetPainterSPTX,
           &TOptionsDataObject::SetPainterSPTX, 0);
  QGroupBox *sel = AddGroup("GroupBox2", "Selection Color");
  // The grid is no recorded field, so the three overrides below move the colour themselves.
  FGrid = new TColorGrid(sel);
  FGrid->setObjectName("ColorGrid1");
  GroupLayout(sel)->addWidget(FGrid);
  QGroupBox *param = AddGroup("GroupBox3", "Parameter Boxes");
  AddCheck(GroupLayout(param), "CheckBox3", "Show Parameter Type", &TOptionsDataObject::GetPainterSTPX,
           &TOptionsDataObject::SetPainterSTPX, 0);
  PageLayout()->addStretch(1);
}

void TFrameOptView::Load() {
  TOptFrame::Load();
  // The setting holds a colour and the grid a cell number, so the value is converted on the way in
  // and back again in Save.
  if (Options()) FGrid->SetForegroundIndex(ColorGridCell(Options()->GetSelectionColor()));
}

void TFrameOptView::SetDefaults() {
  TOptFrame::SetDefaults();
  FGrid->SetForegroundIndex(kColorGridDefault);
}

void TFrameOptView::Save() {
  TOptFrame::Save();
  // A stored colour the grid does not have stays while no cell is chosen.
  if (Options() && FGrid->ForegroundIndex() >= 0)
    Options()->SetSelectionColor(ColorGridColor(FGrid->ForegroundIndex()));
}

// ---------------------------------------------------------------- TFrameLayoutStretch

TFrameLayoutStretch::TFrameLayoutStretch(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *g = AddGroup("GroupBox1", "Stretch selection");
  auto *row = new QHBoxLayout;
  row->addWidget(NewLabel(g, "Label1", "stretch to "));
  // The records of TOptFrame hold integer spin fields only; this floating-point one is loaded and
  // saved by the overrides of the page.
  FAmount = new TFloatSpinEdit(g);
  FAmount->setObjectName("FloatSpinAmount");
  // Whole percent from 20 to 500 in steps of 10: 100 keeps the present size and 200 doubles it.
  FAmount->SetPrecision(0);
  FAmount->SetMaxValue(500);
  FAmount->SetMinValue(20);
  FAmount->SetIncrement(10);
  FAmount->setFixedWidth(70);
  row->addWidget(FAmount);
  row->addWidget(NewLabel(g, "Label2", "% of present size"));
  row->addStretch(1);
  GroupLayout(g)->addLayout(row);
  AddCheck(GroupLayout(g), "horzCheck", "stretch horizontally", &TOptionsDataObject::GetLayStretchHorizontal,
           &TOptionsDataObject::SetLayStretchHorizontal, 1);
  AddCheck(GroupLayout(g), "vertCheck", "strech vertically", &TOptionsDataObject::GetLayStretchVertical,
           &TOptionsDataObject::SetLayStretchVertical, 1);
  PageLayout()->addStretch(1);
  setMinimumSize(240, 120);
}

void TFrameLayoutStretch::Load() {
  // The base call loads the two check boxes; only the amount is left for this method.
  TOptFrame::Load();
  if (Options()) FAmount->SetValue(Options()->GetLayStretchAmount());
}

void TFrameLayoutStretch::SetDefaults() {
  TOptFrame::SetDefaults();
  FAmount->SetValue(0);
}

void TFrameLayoutStretch::Save() {
  TOptFrame::Save();
  if (!Options()) return;
  // Takes over text that is still being typed before Value is read, as the base class does for its
  // own spin fields.
  FAmount->SetValue(FAmount->GetValue());
  Options()->SetLayStretchAmount(FAmount->Value());
}

// ---------------------------------------------------------------- TFrameLayoutRotate

TFrameLayoutRotate::TFrameLayoutRotate(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *g = AddGroup("GroupBox1", "Rotate Selection");
  auto *row = new QHBoxLayout;
  row->addWidget(NewLabel(g, "Label1", "rotate by "));
  FAngle = new TFloatSpinEdit(g);
  FAngle->setObjectName("FloatSpinEdit1");
  // Two decimals allow angles such as 22.5. The range covers a full turn in both directions, so a
  // negative angle is valid input.
  FAngle->SetPrecision(2);
  FAngle->SetMaxValue(360);
  FAngle->SetMinValue(-360);
  FAngle->SetIncrement(1);
  FAngle->setFixedWidth(80);
  row->addWidget(FAngle);
  row->addWidget(NewLabel(g, "Label2", "degrees"));
  row->addStretch(1);
  GroupLayout(g)->addLayout(row);
  PageLayout()->addStretch(1);
  setMinimumSize(200, 65);
}

void TFrameLayoutRotate::Load() {
  TOptFrame::Load();
  // Like the stretch amount, the angle is no recorded field; the base class has nothing to load on
  // this page.
  if (Options()) FAngle->SetValue(Options()->GetLayRotationAngle());
}

void TFrameLayoutRotate::SetDefaults() {
  TOptFrame::SetDefaults();
  FAngle->SetValue(0);
}

void TFrameLayoutRotate::Save() {
  TOptFrame::Save();
  if (!Options()) return;
  // GetValue reads the text and SetValue makes it the field's value, so an angle typed just before
  // the save is not lost.
  FAngle->SetValue(FAngle->GetValue());
  Options()->SetLayRotationAngle(FAngle->Value());
}

// ---------------------------------------------------------------- TFrameOptLayout

TFrameOptLayout::TFrameOptLayout(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *g = AddGroup("GroupBox1", "Hierarchical Layout Parameters");
  auto *grid = new QGridLayout;
  // The third column is empty and takes the spare width, which keeps both number fields close to
  // their labels.
  grid->setColumnStretch(2, 1);
  auto numberField = [g](const QString &name) {
    auto *e = new QLineEdit(g);
    e->setObjectName(name);
    return e;
  };
  // The four number fields are plain edits outside the records, so text that is no number can be
  // typed into them. CheckInput and Save have to deal with that.
  FNodeSep = numberField("Textfield_Nodesep");
  FLayerSep = numberField("Textfield_Layersep");
  for (QLineEdit *e : {FNodeSep, FLayerSep}) e->setFixedWidth(70);
  grid->addWidget(NewLabel(g, "Label1", "Node separation :"), 0, 0);
  grid->addWidget(FNodeSep, 0, 1);
  grid->addWidget(NewLabel(g, "Label2", "Layer separation :"), 1, 0);
  grid->addWidget(FLayerSep, 1, 1);
  GroupLayout(g)->addLayout(grid);
  // The iteration counts sit in the gap of their caption.
  auto *cross = NewLabel(g, "Label3", "Crossing minimization:                         # iterations");
  FCrossIter = numberField("CrossMaxIter_Field");
  // The label becomes the parent before the placer is made, because the placer sets the position
  // relative to the label at once.
  FCrossIter->setParent(cross);
  // The pointer need not be kept: the label owns the placer and deletes it.
  new TGapPlacer(cross, FCrossIter);
  GroupLayout(g)->addWidget(cross);
  auto *spring = NewLabel(g, "Label4", "Spring Embedder:                         # iterations");
  FSpringIter = numberField("SpringMaxIter_Field");
  FSpringIter->setParent(spring);
  new TGapPlacer(spring, FSpringIter);
  GroupLayout(g)->addWidget(spring);

  QGroupBox *box = AddGroup("GroupBox2", "Box Placement Constraints");
  // The three boxes below are ordinary recorded fields, so the overrides of this page do not
  // mention them.
  AddCheck(GroupLayout(box), "specialRankingCheck", "place process boxes on separate layers",
           &TOptionsDataObject::GetLaySpecialRanking, &TOptionsDataObject::SetLaySpecialRanking, 1);
  AddCheck(GroupLayout(box), "MoveParamNodes_Check", "place parameter boxes near their task boxes",
           &TOptionsDataObject::GetLayMoveParamNodes, &TOptionsDataObject::SetLayMoveParamNodes, 1);
  AddCheck(GroupLayout(box), "SingleParamCheck", "place single parameter boxes on same layer of their task",
           &TOptionsDataObject::GetLayMoveSingleParamNodes, &TOptionsDataObject::SetLayMoveSingleParamNodes, 0);
  PageLayout()->addStretch(1);
}

void TFrameOptLayout::Load() {
  TOptFrame::Load();
  if (!Options()) return;
  TOptionsDataObject &o = *Options();
  // The numbers are shown as text made by the same helper family that CheckInput and Save use to
  // read them back.
  FNodeSep->setText(QStr(LayoutFloatText(o.GetLayNodeSep())));
  FLayerSep->setText(QStr(LayoutFloatText(o.GetLayLayerSep())));
  FCrossIter->setText(QStr(LayoutIntText(o.GetLayMaxCrossIter())));
  FSpringIter->setText(QStr(LayoutIntText(o.GetLayMaxSpringIter())));
}

void TFrameOptLayout::SetDefaults() {
  TOptFrame::SetDefaults();
  // Cleared fields are empty text and not 0; whether that passes is up to the parse functions in
  // CheckInput.
  for (QLineEdit *e : {FNodeSep, FLayerSep, FCrossIter, FSpringIter}) e->clear();
}

std::string TFrameOptLayout::CheckInput(QWidget **field) const {
  double x = 0;
  int n = 0;
  // The fields are tried from top to bottom and the first bad one ends the check, so one message
  // is shown at a time. With "abc" as node separation, the message quotes "abc" and the field
  // returned is FNodeSep.
  for (QLineEdit *e : {FNodeSep, FLayerSep}) {
    if (!ParseLayoutFloat(StdStr(e->text()), x)) {
      // The caller may pass null when it wants the message only; with a pointer it can put the
      // focus on the bad field.
      if (field) *field = e;
      return InvalidFloatMessage(StdStr(e->text()));
    }
  }
  for (QLineEdit *e : {FCrossIter, FSpringIter}) {
    if (!ParseLayoutInt(StdStr(e->text()), n)) {
      if (field) *field = e;
      return InvalidIntMessage(StdStr(e->text()));
    }
  }
  return {};
}

void TFrameOptLayout::Save() {
  TOptFrame::Save();
  if (!Options()) return;
  TOptionsDataObject &o = *Options();
  // A field that does not convert keeps the stored value; OK refuses it first.
  double x = 0;
  int n = 0;
  // Each field is parsed on its own, so a bad layer separation does not stop the other three from
  // being stored. The shared variables are read only after a successful parse.
  if (ParseLayoutFloat(StdStr(FNodeSep->text()), x)) o.SetLayNodeSep(x);
  if (ParseLayoutFloat(StdStr(FLayerSep->text()), x)) o.SetLayLayerSep(x);
  if (ParseLayoutInt(StdStr(FCrossIter->text()), n)) o.SetLayMaxCrossIter(n);
  if (ParseLayoutInt(StdStr(FSpringIter->text()), n)) o.SetLayMaxSpringIter(n);
}

// ---------------------------------------------------------------- strategy pages

TFrameLayoutHierarchyAlignmentStrategy::TFrameLayoutHierarchyAlignmentStrategy(QWidget *parent)
    : TOptFrame(parent) {
  // The stored number is the position in this list: "none" is 0, "compact left" is 1 and
  // "barycenter" is 6. New strategies belong at the end, or saved settings would change their
  // meaning.
  AddRadioGroup(PageLayout(), "HierarchyAlignStrategyRadioGroup", "Alignment Strategy",
                {"none", "compact left", "compact right", "compact center", "spread", "spread with equal gaps",
                 "barycenter"},
                &TOptionsDataObject::GetLayStratHierarchyAlignment, &TOptionsDataObject::SetLayStratHierarchyAlignment,
                0);
  PageLayout()->addStretch(1);
}

TFrameLayoutEdgeStraighteningStrategy::TFrameLayoutEdgeStraighteningStrategy(QWidget *parent) : TOptFrame(parent) {
  // Stored as 0 to 3 in the order shown. The page needs no overrides, since its one group is fully
  // handled by the records.
  AddRadioGroup(PageLayout(), "StrategyRadioGroup", "Edge Straightening Strategy",
                {"none", "straighten", "straighten where no intersection",
                 "straighten where no intersection and remove controlpoints"},
                &TOptionsDataObject::GetLayStratEdgeStraightening, &TOptionsDataObject::SetLayStratEdgeStraightening,
                0);
  PageLayout()->addStretch(1);
}

TFrameLayoutCptsRemovalStrategy::TFrameLayoutCptsRemovalStrategy(QWidget *parent) : TOptFrame(parent) {
  // "remove all" is 0 and also the reset value, so this page has no setting for keeping all
  // control points.
  AddRadioGroup(PageLayout(), "CptsRemoveRadioGroup", "Control point removal",
                {"remove all", "remove connecting aligned segments"}, &TOptionsDataObject::GetLayStratCptsRemoval,
                &TOptionsDataObject::SetLayStratCptsRemoval, 0);
  PageLayout()->addStretch(1);
}

// ---------------------------------------------------------------- TFrameOptDesign

TFrameOptDesign::TFrameOptDesign(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *win = AddGroup("GroupBox1", "Window Settings");
  // The last argument is the reset value: after SetDefaults the design tab is ticked and the other
  // two tabs are not.
  AddCheck(GroupLayout(win), "CBTabDesign", "Show Design Tab", &TOptionsDataObject::GetShowDesignTab,
           &TOptionsDataObject::SetShowDesignTab, 1);
  AddCheck(GroupLayout(win), "cbTabXML", "Show XML Tab", &TOptionsDataObject::GetShowXMLTab,
           &TOptionsDataObject::SetShowXMLTab, 0);
  FTabZQR = AddCheck(GroupLayout(win), "cbTabZQR", "Show ZQR Tab", &TOptionsDataObject::GetShowZQRTab,
                     &TOptionsDataObject::SetShowZQRTab, 0);
  QGroupBox *err = AddGroup("GroupBox2", "Error Handling");
  // Server errors are off by default while the check results below are on, so the two boxes start
  // out differently.
  AddCheck(GroupLayout(err), "cbErrors", "Show Server Errors in a Message Box",
           &TOptionsDataObject::GetShowServerErrors, &TOptionsDataObject::SetShowServerErrors, 0);
  AddCheck(GroupLayout(err), "cbCheckErrors", "Show Message Box with Model Check Results",
           &TOptionsDataObject::GetShowCheckResults, &TOptionsDataObject::SetShowCheckResults, 1);
  QGroupBox *ask = AddGroup("GroupBox3", "Ask confirmation for these actions");
  AddCheck(GroupLayout(ask), "CBCLogout", "Logout", &TOptionsDataObject::GetConfirmLogout,
           &TOptionsDataObject::SetConfirmLogout, 1);
  FTest = new QPushButton("Show Test Form", this);
  FTest->setObjectName("BTest");
  auto *row = new QHBoxLayout;
  row->addWidget(FTest);
  row->addStretch(1);
  PageLayout()->addLayout(row);
  PageLayout()->addStretch(1);
  connect(FTest, &QPushButton::clicked, this, Guarded([] {
            // Looked up at the time of the click, so the button runs the opener in force then and
            // does nothing if it has been removed.
            if (TestFormOpener()) TestFormOpener()();
          }));
  // Without an opener the button would do nothing, so it is disabled.
  FTest->setEnabled(static_cast<bool>(TestFormOpener()));
}

void TFrameOptDesign::Load() {
  FTabZQR->setText("Show ACL Tab");
  // The opener may have been set or removed since the page was built, so the state of the button
  // is worked out again.
  FTest->setEnabled(static_cast<bool>(TestFormOpener()));
  TOptFrame::Load();
}

// ---------------------------------------------------------------- TFrameOptVDR

TFrameOptVDR::TFrameOptVDR(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *jdk = AddGroup("GroupBox1", "JDK Path");
  // This page consists of recorded fields alone. SetDefaults therefore empties the four edits and
  // unticks the box, and no override is needed.
  AddEdit(GroupLayout(jdk), "eJAVAC", &TOptionsDataObject::GetJavacPath, &TOptionsDataObject::SetJavacPath);
  QGroupBox *dir = AddGroup("GroupBox2", "Vindra Local Installation");
  AddEdit(GroupLayout(dir), "eDIR", &TOptionsDataObject::GetVDRDir, &TOptionsDataObject::SetVDRDir);
  AddCheck(GroupLayout(dir), "cbVDREnable", "Enable Vindra support", &TOptionsDataObject::GetVDREnabled,
           &TOptionsDataObject::SetVDREnabled, 0);
  QGroupBox *cfg = AddGroup("GroupBox3", "Vindra Configuration File");
  AddEdit(GroupLayout(cfg), "EConfig", &TOptionsDataObject::GetVDRConfigFile, &TOptionsDataObject::SetVDRConfigFile);
  QGroupBox *cp = AddGroup("GroupBox4", "Java Classpath");
  AddEdit(GroupLayout(cp), "EClassPath", &TOptionsDataObject::GetVDRClassPath, &TOptionsDataObject::SetVDRClassPath);
  PageLayout()->addStretch(1);
}

// ---------------------------------------------------------------- TFrameOptComm

TFrameOptComm::TFrameOptComm(QWidget *parent) : TOptFrame(parent) {
  // Every port field takes the TCP ports 1..65535.
  struct TPortField {
    // One row holds all that differs between the port fields, so a further port needs one more row
    // and one more addPort call.
    const char *Group, *Title, *Name;
    TIntGet Get;
    TIntSet Set;
    int Reset;
  };
  const TPortField ports[] = {
      {"GroupBox1", "Program Execution Client Port", "sePort", &TOptionsDataObject::GetPecPort,
       &TOptionsDataObject::SetPecPort, 4442},
      {"GroupBox3", "Zavro Information Server Port", "seISDPort", &TOptionsDataObject::GetISDClientPort,
       &TOptionsDataObject::SetISDClientPort, 8989},
      {"GroupBox4", "Zavro Runtime Server Port", "seRuntimePort", &TOptionsDataObject::GetRuntimeClientPort,
       &TOptionsDataObject::SetRuntimeClientPort, 8987},
  };
  // Group, range and step are the same for all ports; only the table row changes.
  auto addPort = [this](const TPortField &p) {
    QGroupBox *g = AddGroup(p.Group, p.Title);
    AddIntSpin(GroupLayout(g), p.Name, p.Get, p.Set, p.Reset, kMinPort, kMaxPort, 1);
  };
  // The calls are written out and not looped, because the timeout group stands between the first
  // port and the other two.
  addPort(ports[0]);
  QGroupBox *t = AddGroup("GroupBox2", "Network Timeout (ms)");
  // In milliseconds: 10000 by default, which is ten seconds, up to 100000 in steps of one second.
  // The lower limit 0 is a valid entry.
  AddIntSpin(GroupLayout(t), "seTimeOut", &TOptionsDataObject::GetCommTimeout, &TOptionsDataObject::SetCommTimeout,
             10000, 0, 100000, 1000);
  addPort(ports[1]);
  addPort(ports[2]);
  PageLayout()->addStretch(1);
}

// ---------------------------------------------------------------- TFrameOptSSL

TFrameOptSSL::TFrameOptSSL(QWidget *parent) : TOptFrame(parent) {
  FEnable = AddCheck(PageLayout(), "cbSSLEnable", "Enable SSL Encrypted Communication", &TOptionsDataObject::GetSSLEnable,
                     &TOptionsDataObject::SetSSLEnable, 0);
  FKeys = AddGroup("GroupBox1", "SSL Client Keys");
  struct TKeyField {
    const char *Label, *Caption, *Name;
    TStrGet Get;
    TStrSet Set;
  };
  // The "&" in a caption marks the shortcut letter: Alt+P moves to the private key, Alt+K to the
  // public key and Alt+C to the CA certificate. The letters have to differ within the page.
  const TKeyField keys[] = {
      {"Label1", "&Private Key", "eSSLPrivateKey", &TOptionsDataObject::GetSSLKeyFile,
       &TOptionsDataObject::SetSSLKeyFile},
      {"Label2", "Public &Key (Certificate)", "eSSLCertificate", &TOptionsDataObject::GetSSLCertFile,
       &TOptionsDataObject::SetSSLCertFile},
      {"Label3", "&CA Public Key (Certificate)", "eSSLCACertificate", &TOptionsDataObject::GetSSLCAFile,
       &TOptionsDataObject::SetSSLCAFile},
  };
  for (const TKeyField &k : keys) {
    QLabel *label = NewLabel(FKeys, k.Label, k.Caption);
    // The label is added before its edit, as the layout places them from top to bottom.
    GroupLayout(FKeys)->addWidget(label);
    // The label passes its shortcut to its buddy; without one, the letter would have no field to
    // go to.
    label->setBuddy(AddEdit(GroupLayout(FKeys), k.Name, k.Get, k.Set));
  }
  PageLayout()->addStretch(1);
  connect(FEnable, &QCheckBox::toggled, this, [this] { cbSSLEnableClick(); });
  // The box starts unticked and has sent no signal yet, so the key fields are disabled here.
  cbSSLEnableClick();
}

// Disabled edits keep their texts, and Save still stores them, so turning SSL off does not lose
// the key file names.
void TFrameOptSSL::cbSSLEnableClick() {
  // The edits follow their group.
  FKeys->setEnabled(FEnable->isChecked());
}

void TFrameOptSSL::Load() {
  TOptFrame::Load();
  // A box that already had the loaded state sends no signal; the call brings the key group in line
  // in either case.
  cbSSLEnableClick();
}

void TFrameOptSSL::SetDefaults() {
  TOptFrame::SetDefaults();
  cbSSLEnableClick();
}

// ---------------------------------------------------------------- TFrameZQROpt

TFrameZQROpt::TFrameZQROpt(QWidget *parent) : TOptFrame(parent) {
  // The level is stored as 0 to 2 in this order; the reset value 2 picks the last entry, the one
  // with explosive dataflow.
  AddRadioGroup(PageLayout(), "rLevel", "ZQR Language Level",
                {"Zavro", "Korvalde", "Korvalde (with Explosive Dataflow)"}, &TOptionsDataObject::GetZQRGenLevel,
                &TOptionsDataObject::SetZQRGenLevel, 2);
  AddCheck(PageLayout(), "cDescComments", "Include Descriptions as Comments",
           &TOptionsDataObject::GetZQRGenDescComments, &TOptionsDataObject::SetZQRGenDescComments, 1);
  AddCheck(PageLayout(), "cUniqueProg", "Generate Unique Program Names", &TOptionsDataObject::GetZQRGenUniqueProgNames,
           &TOptionsDataObject::SetZQRGenUniqueProgNames, 1);
  PageLayout()->addStretch(1);
}

// ---------------------------------------------------------------- TFrameOptHistory

TFrameOptHistory::TFrameOptHistory(QWidget *parent) : TOptFrame(parent) {
  QGroupBox *mon = AddGroup("GroupBox1", "Monitor Client");
  FRemember = AddCheck(GroupLayout(mon), "CBRememberKVC", "Remember Password",
                       &TOptionsDataObject::GetRememberPassword, &TOptionsDataObject::SetRememberPassword, 0);
  auto *b1 = new QPushButton("Clear Server Addresses", mon);
  b1->setObjectName("Button1");
  auto *r1 = new QHBoxLayout;
  r1->addWidget(b1);
  r1->addStretch(1);
  GroupLayout(mon)->addLayout(r1);

  QGroupBox *rec = AddGroup("GroupBox2", "Recent Files");
  FRecent = new QComboBox(rec);
  FRecent->setObjectName("CBRecentFiles");
  // The position in this list is passed to ClearRecentLists as it is, so the captions must stay in
  // the order of the rl constants.
  for (const char *c : RecentListChoiceCaptions) FRecent->addItem(c);
  FRecent->setCurrentIndex(rlAll);
  auto *b2 = new QPushButton("Clear ", rec);
  b2->setObjectName("Button2");
  auto *b3 = new QPushButton("Edit", rec);
  b3->setObjectName("Button3");
  b3->setEnabled(false);
  auto *r2 = new QHBoxLayout;
  // The choice only says what the clear button works on. It is no setting, so Load and Save do not
  // touch it.
  r2->addWidget(FRecent, 1);
  r2->addWidget(b2);
  r2->addWidget(b3);
  GroupLayout(rec)->addLayout(r2);
  PageLayout()->addStretch(1);
  connect(b1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(b2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
}

// Both clear at once: the settings change now, and Cancel of the dialog
// brings the lists back.
void TFrameOptHistory::Button1Click() {
  // Does nothing while no options object is bound.
  if (Options()) Options()->SetServerAddresses({});
}

void TFrameOptHistory::Button2Click() {
  // Clears the list chosen in the combo box, which starts at rlAll.
  if (Options()) ClearRecentLists(*Options(), FRecent->currentIndex());
}

void TFrameOptHistory::SetDefaults() {
  TOptFrame::SetDefaults();
  // The combo box is not among the recorded fields, so it is set back here.
  FRecent->setCurrentIndex(rlAll);
}

// ---------------------------------------------------------------- TFrameOptUDDI

TFrameOptUDDI::TFrameOptUDDI(QWidget *parent) : TOptFrame(parent) {
  struct TUddiField {
    const char *Group, *Title, *Name;
    TStrGet Get;
    TStrSet Set;
  };
  // Three groups of one edit each, in the order in which they appear on the page. The setters
  // store the texts as typed, with no check of the folder, the command or the address.
  const TUddiField fields[] = {
      {"GroupBox1", "Initial Directory:", "eJava", &TOptionsDataObject::GetUddiDir, &TOptionsDataObject::SetUddiDir},
      {"GroupBox2", "Command to start UDDI Browser:", "eUDDI", &TOptionsDataObject::GetUddiCommand,
       &TOptionsDataObject::SetUddiCommand},
      {"GroupBox3", "URL to default UDDI Registry:", "eUDDIReg", &TOptionsDataObject::GetUddiRegistryURL,
       &TOptionsDataObject::SetUddiRegistryURL},
  };
  // The inner call makes the group box, and the edit then goes into its layout; a further setting
  // needs only a new row in the table.
  for (const TUddiField &f : fields) AddEdit(GroupLayout(AddGroup(f.Group, f.Title)), f.Name, f.Get, f.Set);
  PageLayout()->addStretch(1);
}
