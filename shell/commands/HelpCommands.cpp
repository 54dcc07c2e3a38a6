// Help commands of the main window and the web pages it opens.
#include <QAction>
#include <QUrl>
#include <QUrlQuery>

#include "shell/Main.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"

namespace {

constexpr const char* ProductName = "Tessaly";

// The web addresses are settings of the build; only a plain http(s) address counts.
QUrl WebAddress(const char* address) {
  const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return {};
  if (url.scheme() != "http" && url.scheme() != "https") return {};
  return url;
}

void OpenWebPage(QUrl url) {
  if (url.isValid()) Desktop().Open(url.toString(QUrl::FullyEncoded).toStdString());
}

const struct {
  const char* Action;
  const char* Address;
} WebPages[] = {{"aHelpHomePage", MORVELL_URL_MAKER},
                {"mnProgramHomePage", MORVELL_URL_PRODUCT},
                {"aReadyIcons", MORVELL_URL_READY_ICONS},
                {"mnHelpFeedback", MORVELL_URL_FEEDBACK}};

}  // namespace

void TfmMain::SetUpWebPages() {
  // A command without a usable address is hidden.
  for (const auto& page : WebPages) Action(page.Action)->setVisible(WebAddress(page.Address).isValid());
}

void TfmMain::aHelpContentsExecute() { ShowHelp(); }
void TfmMain::aHelpHomePageExecute() { OpenWebPage(WebAddress(MORVELL_URL_MAKER)); }
void TfmMain::mnProgramHomePageExecute() { OpenWebPage(WebAddress(MORVELL_URL_PRODUCT)); }
void TfmMain::mnHelpFeedbackExecute() { OpenWebPage(WebAddress(MORVELL_URL_FEEDBACK)); }

void TfmMain::aReadyIconsExecute() {
  QUrl url = WebAddress(MORVELL_URL_READY_ICONS);
  if (!url.isValid()) return;
  QUrlQuery query(url);
  query.addQueryItem("prg", ProductName);
  url.setQuery(query);
  OpenWebPage(url);
}
