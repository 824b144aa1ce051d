#pragma once
// Conversion of an ASE mesh into a drawable TgrPrimitive. The primitive holds
// copies of the data; the reader may be freed afterwards. The caller owns it.
//
// Per face (MeshToPrimitive): three vertices of their own per face, with the
// normals and texture coordinates the file gives per face corner (normals
// only when Normals has at least two entries); Paint stays PaintPlain.
// Indexed (MeshToIndexedPrimitive): the mesh's vertices shared through an
// index list, one face run of triangles, PaintFace; a vertex takes the normal
// of the last normals entry and corner that names it, (0, 0, 0) if none does.
// It traces the first 101 vertices on the debug channel ("V: x, y, z" and
// "N: x, y, z", numbers as %.15g).
//
// Outside input: a face naming a vertex beyond the declared count is skipped
// (per face: its three vertices stay zero; indexed: it is left out of the
// index list, so nothing draws a vertex that does not exist); a texture face
// naming a texture vertex beyond its channel's count, or missing, leaves that
// face's coordinates zero.
#include <memory>
#include <string_view>

#include "ase/ase_model.h"
#include "ase/ase_reader.h"
#include "gr/primitive.h"

namespace moxa::ase {

std::unique_ptr<gr::TgrPrimitive> MeshToPrimitive(const TASE_Mesh& mesh);
std::unique_ptr<gr::TgrPrimitive> MeshToIndexedPrimitive(const TASE_Mesh& mesh);

// Converts the object's first mesh. Throws platform::Error when the object is
// null, has no mesh, or its mesh has no vertex or face count (the message then
// gives the refusal of a count the reader refused, else says the count is
// missing); fileName, when given, is named in the message.
std::unique_ptr<gr::TgrPrimitive> GeomToPrimitive(const TASE_Geom* geom, bool indexed,
                                                  std::string_view fileName = {});

// FindObject and the conversion in one: an absent object throws
// platform::Error 'Object "<name>" not found in <file>'.
std::unique_ptr<gr::TgrPrimitive> GeomToPrimitive(const TASE_Tokenizer& reader, std::string_view objectName,
                                                  bool indexed);

}  // namespace moxa::ase
