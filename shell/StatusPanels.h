// The main window's status bar: seven panels of fixed widths, the first showing hints, the
// icons of the position, size and zoom panels drawn at their left edges.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string>

class TStatusPanels : public QWidget {
public:
  static constexpr int PanelCount = 7;
  explicit TStatusPanels(QWidget* parent);

  std::array<int, PanelCount> Widths{300, 30, 76, 70, 50, 4, 20};
  std::array<std::string, PanelCount> Texts;

  void SetText(int panel, const std::string& text);
  // The left edge of a panel.
  int PanelLeft(int panel) const;
  // Panel 0 takes three quarters of what the fixed panels leave (at least 250).
  void LayoutPanels();
  // Draws extra pictures after the panels (the shell's icons).
  std::function<void(QPainter&)> OnDrawIcons;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
