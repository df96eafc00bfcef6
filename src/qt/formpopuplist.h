// The pop-up list: lets a grid cell pick a value. Enter or a click takes the
// selected item, Escape keeps the current text; leaving the list closes it.
// The window is hidden, not freed, and reused.
#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

class QListWidget;

class TFormPopupList : public QWidget {
  Q_OBJECT
public:
  explicit TFormPopupList(QWidget *parent = nullptr);

  // Fills the list, selects current (else the first item), takes current as
  // caption, sizes the window to at most 10 items and shows it.
  void ShowList(const QStringList &items, const QString &current = QString());

  // Receives the window and its caption (the chosen text, or the initial
  // text when nothing was chosen) at every close.
  std::function<void(TFormPopupList *sender, const QString &text)> OnClose;

  QListWidget *ListBox1() const { return FList; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Choose();
  void Finish();

  QListWidget *FList;
  bool FMouseDown = false;
  bool FShown = false;
};
