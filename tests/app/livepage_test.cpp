// The live page in a real browser: the window serves it beside its image on
// 127.0.0.1, and Debian's chromium, headless, shows the figures and the
// graph it names. Skipped where chromium is not installed. The browser is
// kept to loopback: no background networking, no component updates, a
// fresh profile.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/alertnotifier.h"
#include "app/controls.h"
#include "app/form1.h"
#include "app/windowweb.h"
#include "common/loopback.h"
#include "recordingdialogs.h"
#include "run/livepage.h"
#include "windowhome.h"

using namespace quorvel;

namespace {

class QuietNotifier final : public AlertNotifier {
 public:
  void Show(const QString&, const QString&) override {}
};

}  // namespace

class LivePageTest : public QObject {
  Q_OBJECT

 private:
  SystemLocalClock m_clock;
  RecordingDialogs m_dialogs;
  QuietNotifier m_notifier;
  std::unique_ptr<WindowHome> m_home;
  std::unique_ptr<TForm1> m_form;
  QString m_chromium;
  int m_port = 0;

  template <typename T>
  T* Find(const char* name) { return FindControl<T>(m_form.get(), name); }

  // One request from a thread of its own while the window's loop runs.
  std::string Fetch(const std::string& target, const std::string& extra = "") {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
    auto pending = std::async(std::launch::async, [port = m_port, request] { return RoundTrip(port, request); });
    const bool ready = QTest::qWaitFor(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return ready ? pending.get() : std::string();
  }

  // Runs chromium headless on `url` with `what` (--dump-dom, or
  // --screenshot=FILE) while the window answers; its standard output.
  QByteArray Chromium(const QString& what, const QString& url) {
    QTemporaryDir profile;
    QProcess browser;
    browser.setProgram(m_chromium);
    browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--window-size=1000,1000"), QStringLiteral("--hide-scrollbars"),
                          what, url});
    browser.start();
    if (!browser.waitForStarted(10000)) return {};
    // The window must go on answering meanwhile: no blocking wait.
    if (!QTest::qWaitFor([&] { return browser.state() == QProcess::NotRunning; }, 90000)) {
      browser.kill();
      browser.waitForFinished();
      qWarning("chromium did not end");
    }
    return browser.readAllStandardOutput();
  }

 private slots:
  void initTestCase() {
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (m_chromium.isEmpty()) QSKIP("chromium is not installed (scripts/install-deps.sh --test)");
    qputenv("PATH", QByteArray(QUORVEL_FAKE_PING_DIR) + ":" + qgetenv("PATH"));
  }

  void init() {
    m_dialogs = RecordingDialogs();
    m_home = std::make_unique<WindowHome>();
    Form1Environment environment = m_home->Environment(&m_dialogs);
    environment.alertNotifier = &m_notifier;
    m_form = std::make_unique<TForm1>(m_clock, environment);
    Find<QComboBox>("cbURL")->setEditText(QStringLiteral("127.0.0.1"));
    Find<QSpinBox>("spX")->setValue(60);  // the page reloads once a minute: not during the test
    Find<QCheckBox>("cbIgnore")->setChecked(false);
    SetRadioChecked(Find<QRadioButton>("rbPNG"), true);  // exact colours in the screenshot
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    HttpServerOptions loopback;
    loopback.bindAddress = "127.0.0.1";
    m_form->webServer().SetOptions(loopback);
    m_form->CreateAccessDialog();
    m_form->webAccess() = {true, "ann", "s3cret", 0};
    m_form->accessDialog()->FormCreate();
    m_form->accessDialog()->findChild<QCheckBox*>(QStringLiteral("cbLivePage"))->setChecked(true);
    m_form->accessDialog()->done(0);
    for (int attempt = 0; attempt < 5 && !m_form->webServer().Listening(); ++attempt) {
      m_port = FreeLoopbackPort();
      m_form->webAccess().Port = m_port;
      Find<QCheckBox>("cbWeb")->setChecked(true);
    }
    QVERIFY(m_form->webServer().Listening());
  }

  void cleanup() {
    m_form.reset();
    m_home.reset();
    qunsetenv("FAKE_PING_SCRIPT");
  }

  void theBrowserShowsTheFiguresAndTheGraph() {
    QVERIFY(UseFakePingScript(m_home->Path(), {"reply 12.5", "lost", "reply 30.25", "reply 20"}));
    Find<QToolButton>("btnStart")->click();
    for (int k = 1; k < 4; ++k) m_form->Timer1Timer();

    // Behind the same authentication as the image; off, not there at all.
    QVERIFY(Fetch("/quorvel.html").rfind("HTTP/1.1 401", 0) == 0);
    const std::string page = Fetch("/quorvel.html", "Authorization: Basic YW5uOnMzY3JldA==\r\n");
    QVERIFY2(page.rfind("HTTP/1.1 200", 0) == 0, page.c_str());
    QVERIFY(page.find("Content-Type: text/html; charset=utf-8") != std::string::npos);
    QVERIFY(page.find("<meta http-equiv=\"refresh\" content=\"60\">") != std::string::npos);
    QVERIFY(page.find("http://") == std::string::npos && page.find("https://") == std::string::npos);

    // The browser follows the credentials of the address to the image.
    const QString url = QStringLiteral("http://ann:s3cret@127.0.0.1:%1/quorvel.html").arg(m_port);
    const QString dom = QString::fromUtf8(Chromium(QStringLiteral("--dump-dom"), url));
    QVERIFY2(dom.contains(QStringLiteral("<title>Quorvel - 127.0.0.1</title>")), qPrintable(dom));
    QVERIFY(dom.contains(QStringLiteral("<td id=\"loss\">1 of 4 (25.000 %)</td>")));
    QVERIFY(dom.contains(QStringLiteral("<td id=\"minavgmax\">12.500 / 20.917 / 30.250 ms</td>")));

    const QString shot = m_home->Path() + QStringLiteral("/page.png");
    Chromium(QStringLiteral("--screenshot=") + shot, url);
    const QImage image(shot);
    QVERIFY2(!image.isNull(), "no screenshot");
    // The graph is in it: its red segment into the lost ping and its blue
    // line, as drawn.
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        red += qRed(p) > 230 && qGreen(p) < 30 && qBlue(p) < 30;
        blue += qBlue(p) > 230 && qRed(p) < 30 && qGreen(p) < 30;
      }
    }
    QVERIFY2(red > 20 && blue > 20, qPrintable(QString("red %1, blue %2").arg(red).arg(blue)));
  }

  void offItIsNotServed() {
    m_form->accessDialog()->FormCreate();
    m_form->accessDialog()->findChild<QCheckBox*>(QStringLiteral("cbLivePage"))->setChecked(false);
    m_form->accessDialog()->done(0);
    QVERIFY(Fetch("/quorvel.html", "Authorization: Basic YW5uOnMzY3JldA==\r\n").rfind("HTTP/1.1 404", 0) == 0);
  }
};

QTEST_MAIN(LivePageTest)
#include "livepage_test.moc"
