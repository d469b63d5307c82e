// The stored drawing of a walls element for the shaded and hidden-line screen modes: what its faces,
// reveals and dressings send to the drawing interface, with every general polygon already
// tessellated, kept as one vertex array and a list of state changes, and replayed as long as
// nothing the drawing depends on has changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class cColor3D;
class cGlTrapCall;

class cPolygTess;

// The drawing is kept in pieces (the walls keep one per segment and one for the top), each under
// the key of what it depends on, so a change re-records only the pieces it touches.
class cWallsDrawCache {
public:
  cWallsDrawCache();
  ~cWallsDrawCache();
  cWallsDrawCache(const cWallsDrawCache &) = delete;
  cWallsDrawCache &operator=(const cWallsDrawCache &) = delete;

  // Sets the number of pieces (pieces beyond it are dropped, new ones are empty).
  void Resize(size_t pieces);
  size_t PieceCount() const { return pieces.size(); }
  // Whether piece i was recorded under `key` (what it depends on, the drawing mode included).
  bool Holds(size_t i, uint64_t key) const { return i < pieces.size() && pieces[i].filled && pieces[i].key == key; }
  // Runs `draw` against a recording interface installed as the current one (the current drawing
  // mode number stays, so elements draw as they do in that mode) and stores what it sends as
  // piece i under `key`. General polygons are tessellated once; with `subdivideLimit` above 0
  // their triangles are split as the subdividing shaded mode splits them.
  void Record(size_t i, uint64_t key, float subdivideLimit, const std::function<void()> &draw);
  // Sends every piece in order through `trap`: the state changes in their order, the geometry as
  // arrays of the stored vertices.
  void Replay(cGlTrapCall &trap);
  void Clear()
  {
    pieces.clear();
    combined = {};
    whole = 0;
    joined = false;
  }
  // The key of the whole drawing last brought up to date (0 after Clear): when it matches, no
  // piece needs to be looked at.
  uint64_t WholeKey() const { return whole; }
  void SetWholeKey(uint64_t key) { whole = key; }

  // Pieces recorded since the cache was made (tests).
  size_t Recordings() const { return recordings; }
  // Stored vertices in every piece, and those of them drawn as triangles (tests).
  size_t VertexCount() const;
  size_t TriangleVertexCount() const;

  enum class Op : uint8_t { Draw, Material, Planes, NoPlanes, Color, FrontFaceCW, TwoSided, LineWidth, Texture };
  struct Step {
    Op op = Op::Draw;
    bool flag = false;            // FrontFaceCW, TwoSided, Texture; Material: ignore aspect
    int32_t kind = 0;             // Draw: GL primitive
    int32_t first = 0, count = 0; // Draw: vertex range
    const cColor3D *material = nullptr;
    float values[8] = {};         // Planes: s then t; Color: r, g, b; LineWidth: pixels
  };
  struct Piece {
    uint64_t key = 0;
    bool filled = false;
    std::vector<float> vertices; // records of 8 floats: s, t, normal, position
    std::vector<Step> steps;
  };

private:
  // Joins the pieces into one array and one list of steps, dropping a material set again with
  // only geometry since it was set.
  void Join();

  std::vector<Piece> pieces;
  Piece combined;
  uint64_t whole = 0;
  bool joined = false;
  size_t recordings = 0;
  std::unique_ptr<cPolygTess> tess; // reused by every recording
};
