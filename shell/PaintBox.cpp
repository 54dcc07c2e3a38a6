/*
 * Forwards a box's paint, mouse and context-menu events to the handlers its owner has set, and
 * skips those not set. For other widgets it installs event filters that run a handler on a resize
 * or a right-button release, so those widgets need no subclass.
 */
#include "shell/PaintBox.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

void TPaintBox::paintEvent(QPaintEvent*) {
  if (!OnPaint) return;
  QPainter painter(this);
  painter_ = &painter;
  OnPaint();
  // Painter() is valid only while OnPaint runs; outside it the pointer is null again.
  painter_ = nullptr;
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(event->button(), event->buttons(), p.x(), p.y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(event->buttons(), p.x(), p.y());
}

void TPaintBox::contextMenuEvent(QContextMenuEvent* event) {
  if (OnContextPopup) OnContextPopup(event->pos().x(), event->pos().y());
}

namespace {

class TRightReleaseWatch : public QObject {
public:
  TRightReleaseWatch(QObject* parent, std::function<void()> handler)
      : QObject(parent), handler_(std::move(handler)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() != Qt::RightButton) return false;
    // Qt sends the release to the widget that got the press, even when the mouse has since left
    // it, so the position is tested.
    if (!static_cast<QWidget*>(watched)->rect().contains(e->position().toPoint())) return false;
    handler_();
    // Returning true keeps the release from the widget itself.
    return true;
  }

private:
  std::function<void()> handler_;
};

class TResizeWatch : public QObject {
public:
  TResizeWatch(QObject* parent, std::function<void()> handler)
      : QObject(parent), handler_(std::move(handler)) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) handler_();
    return false;
  }

private:
  std::function<void()> handler_;
};

}  // namespace

void OnResized(QWidget* widget, std::function<void()> handler) {
  // The widget is the filter's parent and deletes it.
  widget->installEventFilter(new TResizeWatch(widget, std::move(handler)));
}

void OnRightRelease(QWidget* widget, std::function<void()> handler) {
  widget->installEventFilter(new TRightReleaseWatch(widget, std::move(handler)));
}
