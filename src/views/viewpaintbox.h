// The widget a graph view is shown in: it displays the controller's picture,
// hands mouse input on as (button, shift, x, y) in picture pixels, and draws
// the rubber bands of the mouse tools over the picture.
#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QWidget>

#include "model/base/utils.h"
#include "views/core/mousetools.h"

class TViewPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TViewPaintBox(QWidget *parent = nullptr);

  // Shows the picture; the widget takes its size.
  void SetPicture(const QImage &picture);
  const QImage &Picture() const { return FPicture; }

  // A band drawn twice is gone again, as with an inverting pen.
  void ToggleBand(const TRect &rect);
  void ClearBands();
  const std::vector<TRect> &Bands() const { return FBands; }

  std::function<void(int button, int shift, int x, int y)> OnMouseDown;
  std::function<void(int shift, int x, int y)> OnMouseMove;
  std::function<void(int button, int shift, int x, int y)> OnMouseUp;
  // A double click arrives as cancel + press, so the release ends the
  // gesture the way a cancelled one ends.
  std::function<void()> OnCancelMouse;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  QImage FPicture;
  std::vector<TRect> FBands;
};

int MouseButtonOf(Qt::MouseButton button);
int ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
