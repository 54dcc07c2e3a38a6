// Help commands of the main window and the web pages it opens.
#include "shell/commands/HelpCommands.h"

#include <QAction>
#include <QUrlQuery>

#include "shell/Main.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"

namespace {

constexpr const char* ProductName = "Tessaly";

void OpenWebPage(QUrl url) {
  // An invalid address is ignored silently. The fully encoded form keeps spaces and non-ASCII
  // characters percent-encoded in the text passed on.
  if (url.isValid()) Desktop().Open(url.toString(QUrl::FullyEncoded).toStdString());
}

// SetUpWebPages looks up every entry by its action name and uses the result unchecked, so each
// name must be an existing action.
const struct {
  const char* Action;
  const char* Address;
} WebPages[] = {{"aHelpHomePage", MORVELL_URL_MAKER},
                {"mnProgramHomePage", MORVELL_URL_PRODUCT},
                {"aReadyIcons", MORVELL_URL_READY_ICONS},
                {"mnHelpFeedback", MORVELL_URL_FEEDBACK}};

}  // namespace

QUrl WebAddress(const char* address) {
  const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
  // Strict parsing still accepts relative text, so the host is checked separately. Addresses with
  // a user name or password are refused too.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return {};
  // QUrl stores the scheme in lower case, so "HTTP" passes as well; "ftp" does not.
  if (url.scheme() != "http" && url.scheme() != "https") return {};
  return url;
}

QUrl ReadyIconsAddress(const char* address) {
  QUrl url = WebAddress(address);
  if (!url.isValid()) return url;
  // Starting from the existing query keeps its items: "a=1" becomes "a=1&prg=" plus the name.
  QUrlQuery query(url);
  query.addQueryItem("prg", ProductName);
  url.setQuery(query);
  return url;
}

const char* WebPageAddress(const std::string& action) {
  for (const auto& page : WebPages)
    if (action == page.Action) return page.Address;
  return "";
}

void TfmMain::SetUpWebPages() {
  // A command without a usable address is hidden.
  for (const auto& page : WebPages) Action(page.Action)->setVisible(WebAddress(page.Address).isValid());
}

void TfmMain::aHelpContentsExecute() { ShowHelp(); }
void TfmMain::aHelpHomePageExecute() { OpenWebPage(WebAddress(MORVELL_URL_MAKER)); }
void TfmMain::mnProgramHomePageExecute() { OpenWebPage(WebAddress(MORVELL_URL_PRODUCT)); }
void TfmMain::mnHelpFeedbackExecute() { OpenWebPage(WebAddress(MORVELL_URL_FEEDBACK)); }

void TfmMain::aReadyIconsExecute() { OpenWebPage(ReadyIconsAddress(MORVELL_URL_READY_ICONS)); }
