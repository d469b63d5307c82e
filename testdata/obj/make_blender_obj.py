# Writes blender_two_materials.obj and .mtl beside this script: a cube in "Brick" and a smooth
# eight-sided cylinder in "Glass Blue", exported by Blender with normals, texture coordinates and
# materials, faces kept as quads and n-gons. Made once; the files are kept in git.
# Run: blender --background --factory-startup --python make_blender_obj.py
import os

import bpy

here = os.path.dirname(os.path.abspath(__file__))
bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, colour):
    m = bpy.data.materials.new(name)
    m.diffuse_color = colour
    return m


bpy.ops.mesh.primitive_cube_add(size=2, location=(0, 0, 1))
bpy.context.object.data.materials.append(material("Brick", (0.8, 0.3, 0.1, 1)))
bpy.ops.mesh.primitive_cylinder_add(vertices=8, radius=0.5, depth=3, location=(3, 0, 1.5))
bpy.ops.object.shade_smooth()
bpy.context.object.data.materials.append(material("Glass Blue", (0.1, 0.2, 0.9, 1)))

bpy.ops.wm.obj_export(filepath=os.path.join(here, "blender_two_materials.obj"), export_selected_objects=False,
                      export_uv=True, export_normals=True, export_materials=True, export_triangulated_mesh=False)
