/*
 * Fills list widgets, a thumbnail grid and two dialogs with data and saves a picture of each as a
 * PNG under the path ShotPath gives. The orders example, loaded into one design model, feeds the
 * library page, the lister, the grid and the program popup; a small inline live document then
 * feeds the same lister again. Each window is shown and the event loop is run before its grab, so
 * that pending layout and painting are done. Only the loading and the first image are checked, the
 * rest is judged by eye.
 */
#include <gtest/gtest.h>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <QTest>
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/framegrid.h"
#include "qt/framelister.h"
#include "screenshots.h"
#include "shell/frameproglib.h"
#include "shell/progframes.h"

// Pictures of the lists, the library page and its dialogs, for a person to look at.
TEST(ListFramePictures, LibraryPageListsAndDialogs) {
  RegisterDataClasses();
  TZQRDataModel m;
  ASSERT_TRUE(m.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
  QWidget w;
  auto *l = new QVBoxLayout(&w);
  auto *menu = new QMenuBar(&w);
  menu->addMenu("&Edit");
  menu->addMenu("&View");
  l->setMenuBar(menu);
  auto *page = new TFrameProgLib(&w);
  l->addWidget(page);
  page->SetMainMenu(menu);
  page->CreateActions();
  page->SetRoot(m.Root());
  w.resize(900, 560);
  w.show();
  QCoreApplication::processEvents();
  page->FLProgs()->TheList()->SelectObject("PROGRAM11");
  QCoreApplication::processEvents();
  QImage left = w.grab().toImage();
  EXPECT_FALSE(left.isNull());
  left.save(ShotPath("proglib-left.png"));
  page->A_ListTop()->trigger();
  QCoreApplication::processEvents();
  w.grab().save(ShotPath("proglib-top.png"));
  // The lister gets only a bare pointer, so the wrapper stays in a local while the lister works on
  // it.
  auto proc = m.ObjectForNode(m.FindNodeByOID("PROC74"));
  QWidget w2;
  auto *l2 = new QVBoxLayout(&w2);
  auto *lister = new TFrameZQRLister(&w2);
  l2->addWidget(lister);
  lister->SetKind(3);
  lister->SetDataObject(proc.get());
  lister->AddDeleteAction();
  w2.resize(600, 200);
  w2.show();
  QCoreApplication::processEvents();
  lister->TheList()->SelectAll();
  lister->TheList()->SetCurrent(1);
  QCoreApplication::processEvents();
  w2.grab().save(ShotPath("lister-tasks.png"));
  TZQRLiveDataModel live;
  RegisterLiveDataClasses();
  live.New();
  // Three instances in three different states, of which only I1 has a WALL value, so rows with and
  // without it meet in one list.
  live.SetXML("<ZQR VER=\"1.0\"><PROCS><PROCESS OID=\"P1\" POID=\"7\" NAME=\"T\"><INSTANCES>"
              "<INSTANCE OID=\"I1\" IOID=\"3\" STATE=\"4\" HOSTNAME=\"alpha\" OWNER=\"demo\" WALL=\"12.5\"/>"
              "<INSTANCE OID=\"I2\" IOID=\"4\" STATE=\"6\" HOSTNAME=\"beta\" OWNER=\"demo\"/>"
              "<INSTANCE OID=\"I3\" IOID=\"5\" STATE=\"2\" HOSTNAME=\"beta\" OWNER=\"demo\"/></INSTANCES></PROCESS></PROCS>"
              "<PROGRAMS/><RESOURCES/></ZQR>");
  auto t = live.ObjectForNode(live.FindNodeByOID("P1"));
  lister->SetKind(5);
  lister->SetDataObject(t.get());
  w2.resize(700, 160);
  QCoreApplication::processEvents();
  w2.grab().save(ShotPath("lister-instances.png"));
  TFrameThumbGrid thumbs;
  TNamedNodes items;
  // A pugi node is only a handle into the document of m, so m has to outlive the items and the
  // grid.
  for (auto n : m.DocumentElement().child("PROGRAMS").children("PROGRAM")) items.emplace_back(GetStrAttr(n, "NAME"), n);
  // Each edge moves in by 4 pixels: a cell 100 wide gets a frame 92 wide.
  thumbs.OnDrawThumb = [](TFrameThumbGrid *, QPainter &p, pugi::xml_node, const QRect &r) { p.drawRect(r.adjusted(4, 4, -4, -4)); };
  thumbs.SetAppearance(tgThumbs, 100, 9, 70);
  thumbs.SetItems(items);
  thumbs.resize(380, 240);
  thumbs.show();
  QCoreApplication::processEvents();
  thumbs.ClickCell(0, 1, false, false);
  QCoreApplication::processEvents();
  thumbs.grab().save(ShotPath("thumbgrid.png"));
  TProgPopup popup;
  auto prog = m.ObjectForNode(m.FindNodeByOID("PROGRAM11"));
  popup.ProgFrame1()->SetProgram(prog.get());
  popup.show();
  QCoreApplication::processEvents();
  popup.grab().save(ShotPath("progpopup.png"));
  TFormRestart r;
  r.FrameRestart1()->SetRestart(3);
  r.show();
  QCoreApplication::processEvents();
  r.grab().save(ShotPath("formrestart.png"));
}
