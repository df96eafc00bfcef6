// The about box: the splash screen while the windows are built, and the
// Help > About dialog. Its texts and layout follow the edition setting
// (VDR/ENABLED) each time it is shown.
#pragma once

#include <QDialog>

class QLabel;

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  explicit TFormAbout(QWidget *parent = nullptr);

  // Texts, pictures and size of the edition now set.
  void ApplyEdition();
  // The modal about dialog.
  void ShowAbout();
  // Shows the box at once as the splash screen.
  void ShowSplash();

  QLabel *Image1() const { return FImage1; }
  QLabel *Image2() const { return FImage2; }
  QLabel *Image3() const { return FImage3; }
  QLabel *Label1() const { return FLabel1; }
  QLabel *Label2() const { return FLabel2; }

  // A picture was clicked: the edition's homepage opens, the box closes.
  void Image1Click();
  // The feedback label was clicked: a mail to the feedback address.
  void Label2Click();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();

  QLabel *FImage1;
  QLabel *FImage2;
  QLabel *FImage3;
  QLabel *FLabel1;
  QLabel *FLabel2;
};

// The version text of the program.
extern const char *const VindraVersion;
// The address feedback mails go to.
extern const char *const FeedbackAddress;
