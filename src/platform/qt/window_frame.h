#pragma once
// Between the outer rectangle of a top-level window, which the model holds and the operator sees,
// and the client rectangle (menu bar included) that Qt places: the frame's edges taken off or
// added on, in pixels. Placement rules build on these, not on Qt's own idea of the frame, which it
// learns only once a window manager has framed the window.

#include <QMargins>
#include <QRect>

#include "platform/forms/form.h"
#include "platform/qt/frame_edges.h"
#include "platform/qt/metrics.h"

namespace qtview {

FrameEdges EdgesOf(const QMargins& margins);

QRect ClientRectOf(const QRect& outer, const FrameEdges& frame);
QRect OuterRectOf(const QRect& client, const FrameEdges& frame);

// The form's outer place and size (its normal ones while maximised or minimised).
QRect OuterPixels(const forms::Form& form, const Metrics& metrics);

// The model's frame for measured edges; the menu bar's height is kept from `model`.
forms::FrameMeasures FrameTwips(const FrameEdges& frame, const forms::FrameMeasures& model,
                                const Metrics& metrics);
FrameEdges FramePixels(const forms::FrameMeasures& frame, const Metrics& metrics);

}  // namespace qtview
