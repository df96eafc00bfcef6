/*
 * Lays out, paints and handles the mouse for a foldable two-column grid of names and values. The
 * frame owns the rows, links, marks and widths; the grid widget holds no data and asks the frame
 * for each cell while painting or finding what lies under the mouse. A change of rows or folding
 * goes through UpdateLayout, which sets the height and has UpdateFits record which cells are too
 * narrow for their text. Painting, hints and clicks then rely on those flags, so whatever changes
 * a text or a width must run UpdateFits again.
 */
#include "frameminiprop.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "client/livepropcells.h"
#include "model/base/urlopener.h"
#include "model/settings/options_data.h"
#include "qt/formhint.h"
#include "qt/base/paintcolors.h"

namespace {

QColor ToQColor(const TRGB &c) { return QColor(c.r, c.g, c.b); }

// Bits of one FNotFitting entry: 3 means that neither the name nor the value fits.
enum : unsigned char { nfName = 1, nfValue = 2 };

}  // namespace

// ---------------------------------------------------------------- TMiniPropGrid

TMiniPropGrid::TMiniPropGrid(TFrameMiniProp *frame) : QWidget(frame), FFrame(frame) {
  setObjectName("Grid");
  setMouseTracking(true);
  // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
  // widget itself, as its first fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TMiniPropGrid::CellRect(int row, int column) const {
  int top = row * TFrameMiniProp::kRowHeight;
  if (column == 0) return QRect(0, top, FFrame->NameWidth(), TFrameMiniProp::kRowHeight);
  return QRect(FFrame->NameWidth(), top, FFrame->ValueWidth(), TFrameMiniProp::kRowHeight);
}

// The test for negative positions comes before the division, because -5 / 20 is 0 in C++ and would
// pass for row 0. The column is left unset when the point is below the last row.
bool TMiniPropGrid::CellAt(const QPoint &pos, int &row, int &column) const {
  if (pos.y() < 0 || pos.x() < 0 || pos.x() >= FFrame->NameWidth() + FFrame->ValueWidth()) return false;
  row = pos.y() / TFrameMiniProp::kRowHeight;
  if (row >= FFrame->RowCount()) return false;
  column = pos.x() < FFrame->NameWidth() ? 0 : 1;
  return true;
}

bool TMiniPropGrid::OnMoreButton(const QPoint &pos, int &row, int &column) const {
  if (!CellAt(pos, row, column) || FFrame->CellFits(row, column)) return false;
  QRect cell = CellRect(row, column);
  // QRect::right() is the last pixel inside the cell. For a name cell 100 wide it is 99, so the
  // hot strip is x 85 to 99, 15 pixels.
  return pos.x() > cell.right() - TFrameMiniProp::kMoreHotWidth;
}

void TMiniPropGrid::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QPalette &pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Window));
  const QColor selection = ToQColor(ColorFromBGR(GetOptions()->GetSelectionColor()));
  QFont linkFont = font();
  linkFont.setUnderline(true);
  for (int row = 0; row < FFrame->RowCount(); ++row) {
    const std::string &name = FFrame->RowName(row);
    // Names.
    QRect nameRect = CellRect(row, 0);
    p.fillRect(nameRect, FFrame->IsMarked(name) ? selection : pal.color(QPalette::Button));
    p.setPen(Qt::white);
    p.drawLine(nameRect.topLeft(), nameRect.topRight());
    // Values.
    QRect valueRect = CellRect(row, 1);
    QColor back = Qt::white, text = Qt::black;
    bool link = false;
    const std::string &value = FFrame->RowValue(row);
    if (FFrame->ShowStates() && name == "State") {
      TStateCell cell = MiniPropStateCell(value);
      if (cell.Colored) {
        back = ToQColor(StateBackColors[cell.State]);
        text = ToQColor(StateFontColors[cell.State]);
      }
    } else if (FFrame->ShowStates() && name == "Load" && row > 0) {
      // The row above supplies the total for the share, so "Load" must directly follow that row;
      // as the first row it is shown as plain text.
      TLoadCell cell = MiniPropLoadCell(value, FFrame->RowValue(row - 1));
      if (cell.Numeric) back = ToQColor(LoadToColor(std::clamp(cell.Ratio, 0.0, 1.0)));
    }
    // Tested after the state colours, so a link's blue replaces a state's font colour while the
    // back colour stays.
    if (FFrame->IsLink(name) || IsHttpValue(value)) {
      link = true;
      text = Qt::blue;
    }
    p.fillRect(valueRect, back);
    for (int column = 0; column < 2; ++column) {
      QRect cell = column == 0 ? nameRect : valueRect;
      p.setPen(Qt::gray);
      p.drawLine(cell.bottomLeft(), cell.bottomRight());
      bool isLink = column == 1 && link;
      p.setFont(isLink ? linkFont : font());
      p.setPen(column == 1 ? text : pal.color(QPalette::ButtonText));
      QRect textRect = cell.adjusted(2, 1, 0, 0);
      // Ends the text before the button, so that the two do not overlap.
      if (!FFrame->CellFits(row, column)) textRect.setRight(cell.right() - TFrameMiniProp::kMoreButtonWidth - 1);
      p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QString::fromStdString(FFrame->CellText(row, column)).replace('\n', ' '));
      if (!FFrame->CellFits(row, column)) {
        // With right at 99 the button starts at 86 and is 13 wide. The one-pixel outline of
        // drawRect reaches one pixel further, to 99, the cell's last.
        QRect button(cell.right() - TFrameMiniProp::kMoreButtonWidth + 1, cell.top() + 2,
                     TFrameMiniProp::kMoreButtonWidth - 1, cell.height() - 5);
        p.fillRect(button, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(button);
        p.setFont(font());
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(button, Qt::AlignCenter, "...");
      }
    }
  }
}

void TMiniPropGrid::mouseMoveEvent(QMouseEvent *event) {
  int row = 0, column = 0;
  QPoint pos = event->position().toPoint();
  // The button is tested before the link: over the three dots of a long link the hint shows and
  // the hand cursor does not.
  if (OnMoreButton(pos, row, column)) {
    FFrame->ShowHint(event->globalPosition().toPoint(), row, column);
    unsetCursor();
    return;
  }
  FFrame->CancelHint();
  if (CellAt(pos, row, column) && column == 1 &&
      (FFrame->IsLink(FFrame->RowName(row)) || IsHttpValue(FFrame->RowValue(row))))
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void TMiniPropGrid::leaveEvent(QEvent *) { FFrame->CancelHint(); }

void TMiniPropGrid::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  int row = 0, column = 0;
  QPoint pos = event->position().toPoint();
  // Same order as in mouseMoveEvent: on the three dots of a link cell the full value opens and the
  // link is not followed.
  if (OnMoreButton(pos, row, column)) {
    FFrame->ShowFullValue(event->globalPosition().toPoint(), row, column);
    return;
  }
  if (CellAt(pos, row, column) && column == 1) FFrame->ValueClicked(row);
}

// ---------------------------------------------------------------- TFrameMiniProp

TFrameMiniProp::TFrameMiniProp(QWidget *parent) : QWidget(parent) {
  setObjectName("FrameMiniProp");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 1);
  layout->setSpacing(0);
  FTitleLabel = new QLabel(this);
  FTitleLabel->setObjectName("pTitle");
  FTitleLabel->setFixedHeight(kTitleHeight);
  FTitleLabel->setContentsMargins(4, 0, 4, 0);
  FTitleLabel->setAutoFillBackground(true);
  FTitleLabel->setBackgroundRole(QPalette::Button);
  FTitleLabel->setFrameShape(QFrame::Panel);
  FTitleLabel->setFrameShadow(QFrame::Raised);
  // Clicks on the title arrive through eventFilter, as a QLabel has no click signal.
  FTitleLabel->installEventFilter(this);
  layout->addWidget(FTitleLabel);
  FGrid = new TMiniPropGrid(this);
  layout->addWidget(FGrid, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  UpdateLayout();
}

void TFrameMiniProp::SetTitle(const QString &title) {
  FTitle = title;
  UpdateTitle();
}

// Three names with two values give two rows. Folding, links and marks are kept by name or flag and
// survive new rows, so callers may refill the block freely.
void TFrameMiniProp::SetRows(const std::vector<std::string> &names, const std::vector<std::string> &values) {
  size_t n = std::min(names.size(), values.size());
  FNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
  FValues.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
  FNotFitting.assign(n, 0);
  CancelHint();
  UpdateLayout();
}

void TFrameMiniProp::SetProperties(const TNVProperties &properties) { SetRows(properties.Names(), properties.Values()); }

void TFrameMiniProp::Clear() { SetRows({}, {}); }

void TFrameMiniProp::AddLink(const std::string &name, std::function<void(TFrameMiniProp *frame)> handler) {
  // FLinks stays sorted by name, which the binary searches here, in IsLink and in ValueClicked
  // depend on. Adding a name again replaces its handler instead of making a second entry.
  auto it = std::lower_bound(FLinks.begin(), FLinks.end(), name,
                             [](const auto &entry, const std::string &key) { return entry.first < key; });
  if (it != FLinks.end() && it->first == name) it->second.Handler = std::move(handler);
  else FLinks.insert(it, {name, TLinkEvent{std::move(handler)}});
  FGrid->update();
}

bool TFrameMiniProp::IsLink(const std::string &name) const {
  auto it = std::lower_bound(FLinks.begin(), FLinks.end(), name,
                             [](const auto &entry, const std::string &key) { return entry.first < key; });
  return it != FLinks.end() && it->first == name;
}

void TFrameMiniProp::MarkRow(const std::string &name) {
  if (name.empty()) FMarked.clear();
  else FMarked.insert(name);
  FGrid->update();
}

// With duplicate names the first row wins.
std::string TFrameMiniProp::GetValue(const std::string &name) const {
  for (size_t i = 0; i < FNames.size(); ++i)
    if (FNames[i] == name) return FValues[i];
  return {};
}

void TFrameMiniProp::SetShowStates(bool on) {
  FShowStates = on;
  // "State" and "Load" cells change their text with this switch, so the fit is measured again.
  UpdateFits();
  FGrid->update();
}

void TFrameMiniProp::SetCollapsed(bool collapsed) {
  FCollapsed = collapsed;
  UpdateLayout();
}

void TFrameMiniProp::ToggleCollapsed() {
  if (FCollapsed) {
    // An empty block stays folded, while a shown one may be folded even without rows.
    if (FNames.empty()) return;
    SetCollapsed(false);
  } else {
    SetCollapsed(true);
  }
}

void TFrameMiniProp::SetNameWidth(int width) {
  FNameWidth = std::max(0, width);
  UpdateFits();
  FGrid->update();
}

int TFrameMiniProp::NameWidth() const {
  const int want = std::max(FNeededNameWidth, FAlignWidth);
  if (want <= FNameWidth) return FNameWidth;
  // The result depends on the frame's width. With the least width 100 and 150 wanted, a frame 240
  // wide gives min(150, 120) = 120; one 180 wide gives 90, which the least width lifts to 100.
  return std::max(FNameWidth, std::min(want, width() / 2));
}

void TFrameMiniProp::AlignNameWidth(int width) {
  FAlignWidth = std::max(0, width);
  UpdateFits();
  FGrid->update();
}

// Three pixels stay free at the right edge. A frame 240 wide with names at 120 leaves 117 for
// values, and a very narrow frame gives 0 rather than a negative width.
int TFrameMiniProp::ValueWidth() const { return std::max(0, width() - NameWidth() - 3); }

std::string TFrameMiniProp::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  if (column == 0) return FNames[row];
  const std::string &value = FValues[row];
  if (FShowStates && FNames[row] == "State") return MiniPropStateCell(value).Text;
  if (FShowStates && FNames[row] == "Load" && row > 0) return MiniPropLoadCell(value, FValues[row - 1]).Text;
  return value;
}

// Rows without a flag count as fitting, so a row out of range gets no button.
bool TFrameMiniProp::CellFits(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(FNotFitting.size())) return true;
  return (FNotFitting[row] & (column == 0 ? nfName : nfValue)) == 0;
}

void TFrameMiniProp::UpdateTitle() {
  QString text = FCollapsed ? QString("%1 (%2)").arg(FTitle).arg(RowCount()) : FTitle;
  FTitleLabel->setText(text);
  QFont f = FTitleLabel->font();
  f.setBold(!FNames.empty());
  FTitleLabel->setFont(f);
  if (FNames.empty()) FTitleLabel->unsetCursor();
  else FTitleLabel->setCursor(Qt::PointingHandCursor);
}

void TFrameMiniProp::UpdateLayout() {
  bool showGrid = !FCollapsed && !FNames.empty();
  FGrid->setVisible(showGrid);
  // Three rows need 20 + 1 + 60 = 81 pixels; folded or empty, the title and its margin take 21.
  int height = kTitleHeight + 1 + (showGrid ? RowCount() * kRowHeight : 0);
  if (FCollapsed && !FNames.empty()) height = kTitleHeight + 1;
  setFixedHeight(height);
  UpdateTitle();
  // UpdateFits comes after the rows are in place, and the signal last, so that its receivers see
  // the final height and widths.
  UpdateFits();
  FGrid->update();
  emit HeightChanged();
}

void TFrameMiniProp::UpdateFits() {
  FNotFitting.assign(FNames.size(), 0);
  QFontMetrics fm(FGrid->font());
  // Must be complete before NameWidth() is called below, which reads it. The 2 is the left inset
  // of the drawn text, the 4 spare room.
  FNeededNameWidth = 0;
  for (const std::string &name : FNames)
    FNeededNameWidth = std::max(FNeededNameWidth, fm.horizontalAdvance(QString::fromStdString(name)) + 2 + 4);
  int widths[2] = {NameWidth(), ValueWidth()};
  for (int row = 0; row < RowCount(); ++row)
    for (int column = 0; column < 2; ++column) {
      QString text = QString::fromStdString(CellText(row, column)).replace('\n', ' ');
      // A text with a line break is drawn on one line with spaces, so it counts as not fitting
      // even when narrow; its button then leads to the full text.
      if (fm.horizontalAdvance(text) + 2 > widths[column] || CellText(row, column).find('\n') != std::string::npos)
        FNotFitting[row] |= column == 0 ? nfName : nfValue;
    }
}

void TFrameMiniProp::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Both columns follow the frame's width, so a cell may gain or lose its button here.
  UpdateFits();
}

bool TFrameMiniProp::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FTitleLabel && event->type() == QEvent::MouseButtonPress) {
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() == Qt::LeftButton && !FNames.empty()) {
      ToggleCollapsed();
      // The press is consumed once it has folded or unfolded the grid; with no rows it passes on
      // to the label.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFrameMiniProp::ShowHint(const QPoint &globalPos, int row, int column) {
  FHint = QString::fromStdString(MiniPropHintText(CellText(row, column)));
  // The cell's rectangle bounds the tooltip: Qt hides it when the mouse leaves that area.
  QToolTip::showText(globalPos, FHint, FGrid, FGrid->CellRect(row, column));
}

void TFrameMiniProp::CancelHint() {
  // Without a hint of its own the frame leaves the application's shared tooltip alone, which may
  // belong to another widget.
  if (FHint.isEmpty()) return;
  FHint.clear();
  QToolTip::hideText();
}

void TFrameMiniProp::ShowFullValue(const QPoint &globalPos, int row, int column) {
  CancelHint();
  const std::string &name = FNames[row];
  // The stored value is used, not CellText, so a "State" or "Load" cell opens with its raw value
  // while the hint shows the formatted one.
  std::string value = column == 0 ? FNames[row] : FValues[row];
  if (OnFullValue) {
    OnFullValue(this, name, value);
    return;
  }
  // Created at first use and then reused; as a child of the frame it is deleted with it.
  if (!FHintForm) FHintForm = new TFormHint(this);
  FHintForm->setWindowTitle(FTitle);
  FHintForm->move(globalPos);
  FHintForm->ShowValue(QString::fromStdString(name), QString::fromStdString(value));
}

void TFrameMiniProp::ValueClicked(int row) {
  std::string name = FNames[row];
  auto it = std::lower_bound(FLinks.begin(), FLinks.end(), name,
                             [](const auto &entry, const std::string &key) { return entry.first < key; });
  // A link row ends here even with an empty handler, so an http value in it is not opened.
  if (it != FLinks.end() && it->first == name) {
    // The handler may rebuild the rows (and the links): call a copy.
    auto handler = it->second.Handler;
    if (handler) handler(this);
    return;
  }
  // Values come from the server: only a plain http address is opened, and
  // only as an address, never as a command.
  if (IsHttpValue(FValues[row])) OpenUrl(FValues[row]);
}
