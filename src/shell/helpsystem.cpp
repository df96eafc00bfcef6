/*
 * Routes help requests to the program's own HTML window or to an external viewer, and reports what
 * could not be shown. A request comes in through HelpHook, ShowTopic or ShowContext, is turned
 * into a location string and passes through Display, which picks the host by FHostType; a result
 * other than hrDone ends in ShowError. The one hook lives in gHelp: InstallHelp replaces it and
 * FreeHelp drops it, so pointers handed out earlier are dead after either. An application-wide key
 * filter turns F1 into a context request and stays installed while hooks are replaced.
 */
#include "helpsystem.h"

#include <cerrno>
#include <fstream>

#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "model/base/uiprompter.h"
#include "model/base/urlopener.h"
#include "model/settings/options_data.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

TQtHelpLauncher gQtLauncher;
// Borrowed: whoever sets a launcher must keep it alive until another one, or null, is set.
IHelpLauncher *gLauncher = nullptr;

std::unique_ptr<THookHelpSystem> gHelp;
// FreeHelp does not clear this, so a later InstallHelp keeps the trace setup of the first one.
bool gEnvironmentDone = false;

// F1 in a widget that names a help context, when no action took the key.
class THelpKeyFilter : public QObject {
public:
  using QObject::QObject;
  // Climbs from the widget that got the key to its parents, so the nearest ancestor with the
  // property decides. A line edit without one, in a dialog that carries 60, asks for context 60.
  // Once a context is found the key counts as handled, whatever HelpHook returns.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !gHelp) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    for (QObject *o = watched; o; o = o->parent()) {
      QVariant v = o->property("helpContext");
      if (!v.isValid()) continue;
      bool callDefault = false;
      gHelp->HelpHook(HELP_CONTEXT, v.toInt(), callDefault);
      return true;
    }
    return false;
  }
};
// The application owns the filter, so this guarded pointer turns null when the application deletes
// it first, and FreeHelp then skips the removal.
QPointer<THelpKeyFilter> gKeyFilter;

// The entry page's folder, where the pages and the context map lie.
QString HelpFolder(const std::string &helpFile) { return QFileInfo(Q(helpFile)).absolutePath(); }

}  // namespace

// ---------------------------------------------------------------- launcher

int TQtHelpLauncher::Start(const std::string &program, const std::vector<std::string> &args) {
  // The checks before the start give a precise errno: ENOENT for a missing program, EACCES for a
  // folder or a file without execute permission.
  QFileInfo info(Q(program));
  if (!info.exists()) return ENOENT;
  if (!info.isFile() || !info.isExecutable()) return EACCES;
  QStringList list;
  for (const std::string &a : args) list << Q(a);
  // Cleared first, so that an old errno is not taken for the reason of this failure. If the failed
  // start leaves it at 0, ENOEXEC is returned, because 0 would mean success.
  errno = 0;
  if (QProcess::startDetached(Q(program), list)) return 0;
  return errno ? errno : ENOEXEC;
}

void SetHelpLauncher(IHelpLauncher *launcher) { gLauncher = launcher; }
IHelpLauncher *GetHelpLauncher() { return gLauncher ? gLauncher : &gQtLauncher; }

// ---------------------------------------------------------------- help window

THelpWindow::THelpWindow(const QString &name, QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(name);
  setWindowTitle("Vindra Help");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FBrowser = new QTextBrowser(this);
  // The browser must not follow links by itself: the handler below does it through ShowPage, which
  // keeps FPage in step with what is shown.
  FBrowser->setOpenLinks(false);
  FBrowser->document()->setDocumentMargin(12);
  layout->addWidget(FBrowser);
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
    if (url.scheme().isEmpty() || url.isLocalFile()) {
      // A relative link is resolved against the page in view: on /h/index.html the link
      // "tasks.html#new" becomes /h/tasks.html#new. A link to a missing page leaves the present
      // one in place, as ShowPage then changes nothing.
      QUrl target = url.isRelative() ? QUrl::fromLocalFile(FPage).resolved(url) : url;
      QString path = target.toLocalFile();
      if (target.hasFragment()) path += "#" + target.fragment();
      ShowPage(path);
    } else {
      OpenUrl(url.toString().toStdString());
    }
  });
  resize(760, 560);
}

bool THelpWindow::ShowPage(const QString &path) {
  QString file = path;
  QString anchor;
  // The first "#" splits the path: "a.html#top" gives the file "a.html" and the anchor "top". The
  // file is checked without the anchor, which is no part of its name.
  int hash = file.indexOf('#');
  if (hash >= 0) {
    anchor = file.mid(hash + 1);
    file.truncate(hash);
  }
  QFileInfo info(file);
  if (!info.isFile() || !info.isReadable()) return false;
  QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  if (!anchor.isEmpty()) url.setFragment(anchor);
  FBrowser->setSource(url);
  // Set only after the checks, so a failed call leaves both the browser and FPage on the old page.
  FPage = info.absoluteFilePath();
  return true;
}

THelpWindow *THelpWindow::Find(const QString &name) {
  // Closing a help window merely hides it, so the window found may be hidden; ShowInWindow
  // therefore calls show on it again.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *h = qobject_cast<THelpWindow *>(w);
    if (h && h->objectName() == name) return h;
  }
  return nullptr;
}

void THelpWindow::CloseAll() {
  // The list is a copy taken before the loop, so deleting windows does not disturb the iteration.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *h = qobject_cast<THelpWindow *>(w)) delete h;
}

// ---------------------------------------------------------------- hook

THookHelpSystem::THookHelpSystem(const std::string &helpFile, int hostType, const std::string &windowDef)
    : FHelpFile(helpFile), FHostType(hostType), FWindowDef(windowDef) {
  HelpTrace().Line("THookHelpSystem.Create(" + Quoted(helpFile) + "," + Quoted(windowDef) + ", " +
                   std::to_string(hostType) + ")");
}

THookHelpSystem::~THookHelpSystem() {
  // The hook is a global and may be destroyed after the application object; without one there are
  // no widgets to look through.
  if (FHostType == hhControl && QApplication::instance()) THelpWindow::CloseAll();
  HelpTrace().Line("THookHelpSystem.Destroy");
}

bool THookHelpSystem::HelpHook(int command, std::intptr_t data, bool &callDefault) {
  HelpTrace().Line("THookHelpSystem.HelpHook(" + HelpCommandText(command) + ", " + std::to_string(data) + ")");
  callDefault = false;
  switch (command) {
  case HELP_CONTEXT:
    // A callback replaces the built-in display completely, and its answer becomes the result of
    // the hook.
    if (OnContext) return OnContext(static_cast<int>(data));
    return ShowContext(static_cast<int>(data)) == hrDone;
  case HELP_CONTEXTPOPUP:
    if (OnPopup) return OnPopup(static_cast<int>(data), FPopupPos);
    return ShowContext(static_cast<int>(data)) == hrDone;
  case HELP_SETPOPUP_POS: {
    // Both halves are signed, for screens left of or above the primary one: 0x0014FFFB gives x =
    // -5 and y = 20. The position is kept for a later popup request.
    auto packed = static_cast<std::uint32_t>(data);
    FPopupPos = QPoint(static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>(packed >> 16));
    return true;
  }
  default:
    callDefault = true;
    return false;
  }
}

// An empty topic makes ShowInWindow fall back to the help file itself, the entry page.
int THookHelpSystem::ShowContents() { return ShowTopic(std::string()); }

int THookHelpSystem::ShowTopic(const std::string &topic) {
  HelpTrace().Line("HHHelpContext(" + Quoted(FHelpFile) + ", " + topic + ", " + Quoted(FWindowDef) + ", " +
                   std::to_string(FHostType) + ")");
  std::string location = HelpLocation(FHelpFile, topic, FWindowDef, FHostType);
  HelpTrace().Line("ShowTopic(" + Quoted(location) + ", " + std::to_string(FHostType) + ")");
  int result = Display(location, 0, false);
  HelpTrace().Line("  returned - " + std::to_string(result));
  if (result != hrDone) ShowError(result);
  return result;
}

int THookHelpSystem::ShowContext(int contextId) {
  HelpTrace().Line("HHHelpContext(" + Quoted(FHelpFile) + ", " + std::to_string(contextId) + ", " +
                   Quoted(FWindowDef) + ", " + std::to_string(FHostType) + ")");
  std::string location = HelpLocation(FHelpFile, std::string(), FWindowDef, FHostType);
  HelpTrace().Line("ShowContext(" + Quoted(location) + ", " + std::to_string(contextId) + ")");
  int result = Display(location, contextId, true);
  HelpTrace().Line("  returned - " + std::to_string(result));
  if (result != hrDone) ShowError(result);
  return result;
}

int THookHelpSystem::Display(const std::string &location, int contextId, bool isContext) {
  // Reset for each request; otherwise one failed viewer start would silence the messages of later
  // failures.
  FReported = false;
  switch (FHostType) {
  case hhControl: return ShowInWindow(location, contextId, isContext);
  case hhKeyHH:
    if (isContext) return StartViewer(KeyHHProgram, {"-win", "-#mapid", std::to_string(contextId), location});
    return StartViewer(KeyHHProgram, {"-win", location});
  case hhHH:
    if (isContext) return StartViewer(HHProgram, {"-mapid", std::to_string(contextId), location});
    return StartViewer(HHProgram, {location});
  default: return hrNotShown;
  }
}

int THookHelpSystem::ShowInWindow(const std::string &location, int contextId, bool isContext) {
  // The location reads back as file "::" topic ">" window.
  QString loc = Q(location);
  QString window = "main";
  // The window name is cut off first, from the last ">", and then the rest is split at "::". So
  // "/h/index.html::/a.html>main" gives window "main", file "/h/index.html" and topic "/a.html".
  // Without a ">" the window is "main".
  int gt = loc.lastIndexOf('>');
  if (gt >= 0) {
    window = loc.mid(gt + 1);
    loc.truncate(gt);
  }
  QString file = loc;
  QString topic;
  int sep = loc.indexOf("::");
  if (sep >= 0) {
    file = loc.left(sep);
    topic = loc.mid(sep + 2);
  }
  // For a context request the map file decides the topic, and one found in the location is
  // dropped. A number without an entry is a failure and does not open the entry page.
  if (isContext) topic = Q(ContextTopic(contextId));
  QString page = file;
  if (isContext && topic.isEmpty()) {
    HelpTrace().Line("  no topic for context " + std::to_string(contextId));
    return hrNotShown;
  }
  if (!topic.isEmpty()) {
    while (topic.startsWith('/')) topic.remove(0, 1);
    // Topics are relative to the folder of the entry page. Leading slashes had to go, because
    // filePath returns an absolute name unchanged and "/a.html" would be looked for in the root
    // folder.
    page = QDir(QFileInfo(file).absolutePath()).filePath(topic);
  }
  if (!QApplication::instance()) return hrNotShown;
  THelpWindow *w = THelpWindow::Find(window);
  bool made = false;
  if (!w) {
    w = new THelpWindow(window);
    made = true;
  }
  if (!w->ShowPage(page)) {
    HelpTrace().Line("  cannot show " + page.toStdString());
    // A window made for this request would stay behind empty, so it is removed; one that was open
    // already keeps its page.
    if (made) delete w;
    return hrNotShown;
  }
  w->show();
  w->raise();
  w->activateWindow();
  return hrDone;
}

std::string THookHelpSystem::FindViewer(const char *program) const {
  // A folder that is set is the only place searched: a viewer missing there is not looked for in
  // PATH.
  if (!ViewerFolder.empty()) {
    QFileInfo info(QDir(Q(ViewerFolder)).filePath(program));
    return info.isFile() ? info.absoluteFilePath().toStdString() : std::string();
  }
  return QStandardPaths::findExecutable(program).toStdString();
}

int THookHelpSystem::StartViewer(const char *program, const std::vector<std::string> &args) {
  std::string path = FindViewer(program);
  if (path.empty()) return program == std::string(KeyHHProgram) ? hrNoKeyHH : hrNoHH;
  int err = GetHelpLauncher()->Start(path, args);
  if (err == 0) return hrDone;
  std::string params;
  // Joined with blanks for the message only; the launcher gets the arguments as separate strings.
  for (size_t i = 0; i < args.size(); ++i) params += (i ? " " : "") + args[i];
  std::string text = ShellExecuteErrorText(path, params, ShellErrorCodeFromErrno(err));
  HelpTrace().Line(text);
  std::string shown = text;
  for (char &c : shown)
    if (c == '\r') c = '\n';
  GetUiPrompter()->ShowError(shown);
  // The user has now seen the detailed text, so ShowError only traces the hrNotShown returned
  // here.
  FReported = true;
  return hrNotShown;
}

void THookHelpSystem::ShowError(int result) {
  std::string message = HelpResultMessage(result);
  HelpTrace().Line("HHShowError(" + std::to_string(result) + "), " + Quoted(message));
  // A viewer that would not start has shown its own message already.
  if (!FReported) GetUiPrompter()->ShowError(message);
}

bool THookHelpSystem::ContentExists() const {
  if (FHostType != hhControl) return QFileInfo::exists(Q(FHelpFile));
  return QFileInfo(Q(FHelpFile)).isFile();
}

std::string THookHelpSystem::ContextTopic(int contextId) const {
  // The map is read again on every call, so changes to it take effect at once. A missing file
  // yields no lines and thus an empty topic.
  std::ifstream in((HelpFolder(FHelpFile) + "/contexts.map").toStdString());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "30=design.html" splits at position 2 into the number 30 and the page. Lines without "=" and
    // those starting with "#" are skipped, and the first line with the wanted number wins.
    size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    try {
      // std::stoi throws on text that is no number and on one too large for an int; such a line is
      // passed over and the search goes on.
      if (std::stoi(line.substr(0, eq)) == contextId) return line.substr(eq + 1);
    } catch (const std::exception &) {
      continue;
    }
  }
  return {};
}

// ---------------------------------------------------------------- program-wide

void InitHelpEnvironment(const QStringList &args, const std::string &programDir) {
  if (gEnvironmentDone) return;
  gEnvironmentDone = true;
  THelpEnvironment env;
  QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  env.ProgramPath = exe.toStdString();
  env.ProgramName = QFileInfo(exe).fileName().toStdString();
  env.ProgramDir = programDir;
  env.RunDir = QDir::currentPath().toStdString();
  for (const QString &a : args) env.Args.push_back(a.toStdString());
  env.Date = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
  utsname un{};
  if (uname(&un) == 0) {
    int major = 0, minor = 0, build = 0;
    // Parts that cannot be read stay 0. A release "5.15.0-91-generic" gives 5, 15 and 0, since
    // reading stops at the hyphen.
    std::sscanf(un.release, "%d.%d.%d", &major, &minor, &build);
    env.Platform = std::string(un.sysname) + " " + std::to_string(major) + "." + std::to_string(minor) + " build " +
                   std::to_string(build);
  }
  QLocale locale = QLocale::system();
  env.PrimaryLanguage = static_cast<int>(locale.language()) & 0x3FF;
  env.SubLanguage = static_cast<int>(locale.territory()) & 0x3F;
  // The language takes the low ten bits and the territory the six above them: 3 and 5 make 3 *
  // 1024 + 5 = 3077.
  env.LocaleId = (env.SubLanguage << 10) | env.PrimaryLanguage;
  env.DecimalSeparator = ".";
  env.HHVersion = env.IEVersion = qVersion();
  env.HHFriendlyVersion = "> 1.33";
  env.IEFriendlyVersion = "> Internet Explorer 6";
  HelpTrace().Setup(env, HelpTraceSwitch(env.Args, programDir), QDir::tempPath().toStdString());
}

THookHelpSystem *InstallHelp(const std::string &helpFile, int hostType, const std::string &windowDef) {
  if (QCoreApplication::instance()) {
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    InitHelpEnvironment(args, GetProgramDir());
  }
  // The old hook goes first, so that its destructor closes the old windows and writes its trace
  // line before the new hook is created.
  gHelp.reset();
  gHelp = std::make_unique<THookHelpSystem>(helpFile, hostType, windowDef);
  // Made once and then kept. It reads gHelp at each key press, so it needs no change when the hook
  // is replaced.
  if (!gKeyFilter && QCoreApplication::instance()) {
    gKeyFilter = new THelpKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gKeyFilter);
  }
  return gHelp.get();
}

THookHelpSystem *HelpSystem() { return gHelp.get(); }

void FreeHelp() {
  gHelp.reset();
  if (gKeyFilter) {
    QCoreApplication::instance()->removeEventFilter(gKeyFilter);
    delete gKeyFilter;
  }
}

std::string CurrentHelpFile() { return gHelp ? gHelp->HelpFile() : GetOptions()->GetHelpFileName(); }

bool HelpContentExists() {
  if (gHelp) return gHelp->ContentExists();
  return QFileInfo(Q(GetOptions()->GetHelpFileName())).isFile();
}

int ShowHelpContents() {
  // The default host type and window apply here; the hook then stays installed for later requests.
  if (!gHelp) InstallHelp(GetOptions()->GetHelpFileName());
  return gHelp->ShowContents();
}
