// Test oracle: whether a triangle mesh intersects itself, by CGAL. Input on stdin: the triangle
// count, then x y z of the three corners of each. Corners that agree exactly are merged, the
// triangles oriented into one mesh. Output: "yes" or "no", or "invalid" when no mesh comes of them.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <iostream>
#include <vector>

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
namespace PMP = CGAL::Polygon_mesh_processing;

int main()
{
  size_t n = 0;
  if (!(std::cin >> n) || n < 1 || n > 10000000)
    return 2;
  std::vector<Point> points;
  std::vector<std::vector<size_t>> triangles;
  for (size_t i = 0; i < n; ++i) {
    std::vector<size_t> triangle;
    for (int k = 0; k < 3; ++k) {
      double x, y, z;
      if (!(std::cin >> x >> y >> z))
        return 2;
      triangle.push_back(points.size());
      points.emplace_back(x, y, z);
    }
    triangles.push_back(triangle);
  }
  PMP::repair_polygon_soup(points, triangles);
  PMP::orient_polygon_soup(points, triangles);
  CGAL::Surface_mesh<Point> mesh;
  PMP::polygon_soup_to_polygon_mesh(points, triangles, mesh);
  if (mesh.number_of_faces() == 0) {
    std::cout << "invalid\n";
    return 0;
  }
  std::cout << (PMP::does_self_intersect(mesh) ? "yes" : "no") << "\n";
  return 0;
}
