// The collapsible name/value grid of the monitor's property frames: a title
// that folds the grid away ("Summary (5)"), "State" and "Load" rows in their
// colours, link rows, and long values with a button that shows them whole.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "model/base/utils.h"

class TFrameMiniProp;
class TFormHint;

// The handler of a link row.
struct TLinkEvent {
  std::function<void(TFrameMiniProp *frame)> Handler;
};

// The drawn two-column grid of a TFrameMiniProp.
class TMiniPropGrid : public QWidget {
  Q_OBJECT
public:
  explicit TMiniPropGrid(TFrameMiniProp *frame);

  // Row and column under a point of the grid; false outside the rows.
  bool CellAt(const QPoint &pos, int &row, int &column) const;
  QRect CellRect(int row, int column) const;
  // Whether the point lies on the three-dot button of a cell that does not fit.
  bool OnMoreButton(const QPoint &pos, int &row, int &column) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  TFrameMiniProp *FFrame;
};

class TFrameMiniProp : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 20;
  static constexpr int kTitleHeight = 20;
  static constexpr int kDefaultNameWidth = 100;
  // The three-dot button drawn at the end of a cell, and the strip of the
  // cell where the mouse reaches it.
  static constexpr int kMoreButtonWidth = 14;
  static constexpr int kMoreHotWidth = 15;

  explicit TFrameMiniProp(QWidget *parent = nullptr);

  QLabel *pTitle() const { return FTitleLabel; }
  TMiniPropGrid *Grid() const { return FGrid; }

  void SetTitle(const QString &title);
  const QString &Title() const { return FTitle; }
  // Both lists of equal length (a longer one is cut to the shorter).
  void SetRows(const std::vector<std::string> &names, const std::vector<std::string> &values);
  void SetProperties(const TNVProperties &properties);
  void Clear();

  // The row of that name becomes a link that calls the handler on release.
  void AddLink(const std::string &name, std::function<void(TFrameMiniProp *frame)> handler);
  bool IsLink(const std::string &name) const;
  // Adds the name to the highlighted names; an empty name clears them.
  void MarkRow(const std::string &name);
  bool IsMarked(const std::string &name) const { return FMarked.count(name) > 0; }
  const std::set<std::string> &MarkedRows() const { return FMarked; }
  // The value of the row of that name; empty when there is none.
  std::string GetValue(const std::string &name) const;

  // "State" rows as state names in state colours, "Load" rows with their
  // share of the row above.
  void SetShowStates(bool on);
  bool ShowStates() const { return FShowStates; }

  void SetCollapsed(bool collapsed);
  bool Collapsed() const { return FCollapsed; }
  // Clicking the title: folds or unfolds (unfolding needs rows).
  void ToggleCollapsed();

  // The least width of the name column; it widens to its longest name, up
  // to half the frame, so names show whole.
  void SetNameWidth(int width);
  int NameWidth() const;
  int ValueWidth() const;
  // The width the longest name needs (text and margins).
  int NeededNameWidth() const { return FNeededNameWidth; }
  // Grids shown one below the other widen their name columns alike.
  void AlignNameWidth(int width);

  int RowCount() const { return static_cast<int>(FNames.size()); }
  const std::string &RowName(int row) const { return FNames[row]; }
  const std::string &RowValue(int row) const { return FValues[row]; }
  // The text a cell shows ("3 (75%)" for a "Load" value, the state's name).
  std::string CellText(int row, int column) const;
  // Whether the cell's text is wider than the cell (known after layout).
  bool CellFits(int row, int column) const;
  bool RowFits(int row) const { return CellFits(row, 0) && CellFits(row, 1); }

  // The hint last shown over a three-dot button; empty when cancelled.
  const QString &HintText() const { return FHint; }

  // Receives the full value of a long cell; without it the value window shows it.
  std::function<void(TFrameMiniProp *frame, const std::string &name, const std::string &value)> OnFullValue;

signals:
  // The frame changed its height (rows set, folded or unfolded).
  void HeightChanged();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TMiniPropGrid;
  void UpdateLayout();
  void UpdateTitle();
  void UpdateFits();
  void ShowHint(const QPoint &globalPos, int row, int column);
  void CancelHint();
  void ShowFullValue(const QPoint &globalPos, int row, int column);
  void ValueClicked(int row);

  QLabel *FTitleLabel;
  TMiniPropGrid *FGrid;
  TFormHint *FHintForm = nullptr;
  QString FTitle;
  bool FCollapsed = false;
  bool FShowStates = false;
  int FNameWidth = kDefaultNameWidth;
  int FNeededNameWidth = 0;
  int FAlignWidth = 0;
  std::vector<std::string> FNames, FValues;
  std::vector<unsigned char> FNotFitting;  // bit 0 name, bit 1 value
  std::set<std::string> FMarked;
  std::vector<std::pair<std::string, TLinkEvent>> FLinks;  // sorted by name
  QString FHint;
};
