// Test oracle: the number of parts of CGAL's optimal convex partition of one simple polygon.
// Input on stdin: the point count, then x y per point (counter-clockwise). Output: the count, or
// "invalid" when CGAL finds the polygon not simple.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>

#include <iostream>
#include <iterator>
#include <list>
#include <vector>

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Partition_traits_2<Kernel>;
using Point = Traits::Point_2;
using Polygon = Traits::Polygon_2;

int main()
{
  size_t n = 0;
  if (!(std::cin >> n) || n < 3 || n > 100000)
    return 2;
  Polygon polygon;
  for (size_t i = 0; i < n; ++i) {
    double x, y;
    if (!(std::cin >> x >> y))
      return 2;
    polygon.push_back(Point(x, y));
  }
  if (!polygon.is_simple() || !polygon.is_counterclockwise_oriented()) {
    std::cout << "invalid\n";
    return 0;
  }
  std::list<Polygon> parts;
  CGAL::optimal_convex_partition_2(polygon.vertices_begin(), polygon.vertices_end(), std::back_inserter(parts));
  std::cout << parts.size() << "\n";
  return 0;
}
