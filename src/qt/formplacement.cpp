/*
 * Saves a window's show state and bounds to the settings under its object name, and applies them
 * again on load.
 */
#include "formplacement.h"

#include <QWidget>

#include "model/settings/options_data.h"

namespace {
TOptionsDataObject *OptionsOr(TOptionsDataObject *options) { return options ? options : GetOptions(); }
}  // namespace

void SaveFormPlacement(QWidget *form, TOptionsDataObject *options) {
  if (!form) return;
  TFormPlacement p;
  p.Show = form->isMinimized() ? 2 : form->isMaximized() ? 3 : 1;
  // The restored bounds, also while the window is maximised or minimised.
  QRect r = form->normalGeometry();
  // A window without valid normal bounds is stored with its present geometry.
  if (!r.isValid()) r = form->geometry();
  p.Left = r.x();
  p.Top = r.y();
  p.Width = r.width();
  p.Height = r.height();
  OptionsOr(options)->SaveFormPlacement(form->objectName().toStdString(), p);
}

void LoadFormPlacement(QWidget *form, TOptionsDataObject *options) {
  if (!form) return;
  QRect r = form->geometry();
  // These values go along as defaults for the load.
  TFormPlacement present{1, r.x(), r.y(), r.width(), r.height()};
  TFormPlacement p = OptionsOr(options)->LoadFormPlacement(form->objectName().toStdString(), present);
  // Minimised and maximised are taken off first, so that the bounds go to a normal window and
  // become what a later restore returns to.
  Qt::WindowStates state = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state != form->windowState()) form->setWindowState(state);
  form->setGeometry(p.Left, p.Top, p.Width, p.Height);
  if (p.Show == 2)
    form->setWindowState(state | Qt::WindowMinimized);
  else if (p.Show == 3)
    form->setWindowState(state | Qt::WindowMaximized);
}
