// Hit areas of a painted view: the painter registers one spot per element it
// draws, the mouse tools ask which element lies under a pixel or in a band.
// Integer screen coordinates; no Qt, so it is tested without a display.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "model/base/utils.h"

class TSpot {
public:
  explicit TSpot(pugi::xml_node node) : Node(node) {}
  virtual ~TSpot() = default;
  TSpot(const TSpot &) = delete;
  TSpot &operator=(const TSpot &) = delete;

  virtual bool Contains(const TPoint &point) const = 0;
  // The rectangle is normalised (Left <= Right, Top <= Bottom).
  virtual bool Intersects(const TRect &rect) const = 0;
  // Bounding rectangle, normalised; lets the spotter skip far spots cheaply.
  const TRect &Bounds() const { return FBounds; }

  // The box, arrow or element group the spot stands for.
  pugi::xml_node Node;

protected:
  TRect FBounds;
};

// A screen rectangle; inclusive on all four edges, touching counts as meeting.
class TRectSpot : public TSpot {
public:
  TRectSpot(const TRect &rect, pugi::xml_node node);
  bool Contains(const TPoint &point) const override;
  bool Intersects(const TRect &rect) const override;
  const TRect &Rect() const { return FBounds; }
};

// A polygon filled with the winding rule; points on its outline count as inside.
class TPolySpot : public TSpot {
public:
  TPolySpot(std::vector<TPoint> points, pugi::xml_node node);
  bool Contains(const TPoint &point) const override;
  bool Intersects(const TRect &rect) const override;
  const std::vector<TPoint> &Points() const { return FPoints; }

private:
  std::vector<TPoint> FPoints;
};

// Everything within Width pixels of a polyline: an arrow's hit area. The
// same area as the widened polygon below along straight runs, and sound
// where the path doubles back or all its points coincide.
class TPolylineSpot : public TSpot {
public:
  TPolylineSpot(std::vector<TPoint> points, pugi::xml_node node, int width = 5);
  bool Contains(const TPoint &point) const override;
  bool Intersects(const TRect &rect) const override;
  const std::vector<TPoint> &Points() const { return FPoints; }

private:
  std::vector<TPoint> FPoints;
  int FWidth;
};

// The polygon widened 5 pixels around the polyline P0..Pn (2n + 2 points: the
// left points of P0..Pn, then the right points of Pn..P0). A vertex where the
// path doubles back takes its offsets from the incoming segment.
std::vector<TPoint> WidenedPolyline(const std::vector<TPoint> &points);

// The spots of the last picture painted, in painting order; owns them.
class TSpotter {
public:
  using TSpotFound = std::function<void(pugi::xml_node node)>;

  TSpotter() = default;
  TSpotter(const TSpotter &) = delete;
  TSpotter &operator=(const TSpotter &) = delete;

  void AddRect(const TRect &rect, pugi::xml_node node);
  // The area within 5 pixels of the polyline (an arrow).
  void AddPolyline(const std::vector<TPoint> &points, pugi::xml_node node);
  void Add(std::unique_ptr<TSpot> spot);

  // The node of the topmost (last added) spot containing the point, or none.
  pugi::xml_node FindAt(const TPoint &point) const;
  // Calls found for every spot meeting the rectangle (given in any
  // orientation), first to last.
  void FindInRect(const TRect &rect, const TSpotFound &found) const;

  void Clear();
  int Count() const { return static_cast<int>(FSpots.size()); }
  const TSpot &Spot(int index) const { return *FSpots[static_cast<size_t>(index)]; }

private:
  std::vector<std::unique_ptr<TSpot>> FSpots;
};
