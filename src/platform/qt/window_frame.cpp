/*
 * Moves between outer and client rectangles by adding or taking off the frame's edges, and
 * converts places and edges between the model's units and pixels through Metrics.
 */
#include "platform/qt/window_frame.h"

namespace qtview {

FrameEdges EdgesOf(const QMargins& margins) {
  return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

// An outer rectangle at (100, 100) of 800 by 600 with edges 4, 30, 4, 4 gives a client at (104,
// 130) of 792 by 566; OuterRectOf with the same edges restores it.
QRect ClientRectOf(const QRect& outer, const FrameEdges& frame) {
  return outer.adjusted(frame.left, frame.top, -frame.right, -frame.bottom);
}

QRect OuterRectOf(const QRect& client, const FrameEdges& frame) {
  return client.adjusted(-frame.left, -frame.top, frame.right, frame.bottom);
}

QRect OuterPixels(const forms::Form& form, const Metrics& metrics) {
  return metrics.ToPixels(form.Left(), form.Top(), form.Width(), form.Height());
}

forms::FrameMeasures FrameTwips(const FrameEdges& frame, const forms::FrameMeasures& model,
                                const Metrics& metrics) {
  forms::FrameMeasures twips = model;
  twips.left = metrics.ToTwipsX(frame.left);
  twips.top = metrics.ToTwipsY(frame.top);
  twips.right = metrics.ToTwipsX(frame.right);
  twips.bottom = metrics.ToTwipsY(frame.bottom);
  return twips;
}

FrameEdges FramePixels(const forms::FrameMeasures& frame, const Metrics& metrics) {
  return {metrics.ToPixelsX(frame.left), metrics.ToPixelsY(frame.top),
          metrics.ToPixelsX(frame.right), metrics.ToPixelsY(frame.bottom)};
}

}  // namespace qtview
