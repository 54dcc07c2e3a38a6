// A widget that its owner paints and that reports its mouse presses, moves and pop-up requests;
// watches for right-button releases over any widget and for its resizing.
#pragma once

#include <QWidget>
#include <functional>

class QPainter;

class TPaintBox : public QWidget {
public:
  explicit TPaintBox(QWidget* parent = nullptr) : QWidget(parent) {}

  // Painting happens inside OnPaint through Painter().
  QPainter* Painter() const { return painter_; }
  std::function<void()> OnPaint;
  std::function<void(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y)> OnMouseDown;
  std::function<void(Qt::MouseButtons buttons, int x, int y)> OnMouseMove;
  // A pop-up request at a client point.
  std::function<void(int x, int y)> OnContextPopup;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  QPainter* painter_ = nullptr;
};

// Runs the handler when the right mouse button is released over the widget.
void OnRightRelease(QWidget* widget, std::function<void()> handler);
// Runs the handler after the widget was resized.
void OnResized(QWidget* widget, std::function<void()> handler);
