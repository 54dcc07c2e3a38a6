/*
 * Keeps the texts and widths of the status bar and paints each panel as a sunken frame with its
 * text. Every resize lays out the first two panels again, and painting then walks the widths from
 * left to right.
 */
#include "shell/StatusPanels.h"

#include <QPainter>
#include <QResizeEvent>

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
  setObjectName("sBar");
  setFixedHeight(fontMetrics().height() + 8);
  setAutoFillBackground(true);
}

void TStatusPanels::SetText(int panel, const std::string& text) {
  // An unchanged text causes no repaint, and a panel number out of range is ignored.
  if (panel < 0 || panel >= PanelCount || Texts[static_cast<size_t>(panel)] == text) return;
  Texts[static_cast<size_t>(panel)] = text;
  update();
}

int TStatusPanels::PanelLeft(int panel) const {
  int x = 0;
  for (int i = 0; i < panel && i < PanelCount; ++i) x += Widths[static_cast<size_t>(i)];
  return x;
}

void TStatusPanels::LayoutPanels() {
  int fixed = 0;
  for (int i = 2; i < PanelCount; ++i) fixed += Widths[static_cast<size_t>(i)];
  // With the initial widths, panels 2 to 6 take 220. A bar 800 wide leaves 580, split into 435 and
  // 145; one 400 wide still uses 250, so the last panels run past the right edge.
  const int a = std::max(250, width() - fixed);
  Widths[0] = a * 3 / 4;
  Widths[1] = a - Widths[0];
}

void TStatusPanels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutPanels();
}

void TStatusPanels::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor dark = palette().color(QPalette::Mid), light = palette().color(QPalette::Light);
  int x = 0;
  for (int i = 0; i < PanelCount; ++i) {
    const int w = Widths[static_cast<size_t>(i)];
    const QRect r(x, 1, w - 2, height() - 2);
    p.setPen(dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QString::fromStdString(Texts[static_cast<size_t>(i)]));
    x += w;
  }
  // Called last, so the icons lie over frames and texts.
  if (OnDrawIcons) OnDrawIcons(p);
}
