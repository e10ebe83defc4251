/*
 * Static pass-throughs to a task window's private fields and handlers. The buffer comes back by
 * reference so callers can change it, and Tick and Paint call the timer and paint handlers
 * directly, without events.
 */
#pragma once

#include "app/UMainForm.h"

#include <QImage>
#include <QMenu>
#include <QPainter>

// The private state of a task window, for tests and benchmarks.
struct TMainFormAccess
{
    static int RemainDays(const TMainForm &Form) { return Form.FRemainDays; }
    static QImage &Buffer(TMainForm &Form) { return Form.FBuffer; }
    static QMenu *Menu(const TMainForm &Form) { return Form.FMenu; }
    static bool InPreview(const TMainForm &Form) { return Form.FInPreview; }
    static void Tick(TMainForm &Form) { Form.Timer1Timer(); }
    static void Paint(TMainForm &Form, QPainter &Canvas, const QRectF &Rect) { Form.FormPaint(Canvas, Rect); }
};
