#pragma once
// The records that the ASE reader builds from a 3D Studio ASCII scene file.
//
// Every record class derives from TASE_Root, a scene node whose Name holds the
// object, material or map name from the file; the node's child list stays
// empty and its Action is never run. Sub-records are owned through
// std::unique_ptr fields, not through the child list.
//
// Arrays sized from a declared count hold count + 1 entries (one spare at the
// end); the declared count is the length minus one. An empty array means the
// count was never declared. Every array index the reader stores has been
// checked against the declared count.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gr/tree.h"
#include "gr/vectors.h"

namespace moxa::ase {

using gr::TVector3f;

constexpr int kMappingChannels = 8;

class TASE_Root : public gr::TgrTree {};

// A *NODE_TM block. All fields zero until read.
class TASE_Node : public TASE_Root {
 public:
  TVector3f InheritPos{}, InheritRot{}, InheritScl{};
  TVector3f TMRow0{}, TMRow1{}, TMRow2{}, TMRow3{};
  TVector3f TMPos{}, TMRotAxis{};
  double TMRotAngle = 0.0;
  TVector3f TMScale{}, TMScaleAxis{};
  double TMScaleAxisAng = 0.0;
};

class TASE_Placement : public TASE_Root {
 public:
  // Null until a *NODE_TM has been read.
  std::unique_ptr<TASE_Node> Node;
};

struct TASE_Face {
  int32_t A = 0, B = 0, C = 0;
  int32_t AB = 0, BC = 0, CA = 0;
  int32_t Smoothing = 0;
  int32_t MtlID = 0;
};

struct TASE_FaceNormals {
  TVector3f FaceNormal{};
  std::array<int32_t, 3> VertexIndex{};
  std::array<TVector3f, 3> VertexNormal{};
};

// A *MESH block. Vertices are in the object's own frame (the inverse of the
// node transform has been applied).
class TASE_Mesh : public TASE_Root {
 public:
  int32_t NumVertex = 0;
  int32_t NumFaces = 0;
  int32_t NumTVertex = 0;  // last declared, in any channel
  int32_t NumTVFaces = 0;  // last declared, in any channel
  int32_t TimeValue = 0;
  std::vector<TVector3f> Vertices;        // NumVertex + 1
  std::vector<TASE_FaceNormals> Normals;  // NumFaces at the time *MESH_NORMALS was read
  std::vector<TASE_Face> FaceList;        // NumFaces + 1
  std::array<std::vector<TVector3f>, kMappingChannels> TVertices;  // (u, v, w), count + 1
  std::array<std::vector<TASE_Face>, kMappingChannels> TFaces;     // A, B, C used, count + 1
  // Why a *MESH_NUMVERTEX or *MESH_NUMFACES of this mesh was refused (the first
  // such refusal, "<file>:<line>: <keyword> <count> refused: <why>"); empty if none was.
  std::string CountRefusal;

  // Declared counts as the arrays hold them (0 when never declared).
  static std::size_t DeclaredCount(std::size_t length) { return length == 0 ? 0 : length - 1; }
  std::size_t VertexCount() const { return DeclaredCount(Vertices.size()); }
  std::size_t FaceCount() const { return DeclaredCount(FaceList.size()); }
  std::size_t TVertexCount(int channel) const { return DeclaredCount(TVertices[channel].size()); }
  std::size_t TFaceCount(int channel) const { return DeclaredCount(TFaces[channel].size()); }
};

// A *GEOMOBJECT block; its Name is the object's *NODE_NAME.
class TASE_Geom : public TASE_Placement {
 public:
  std::vector<std::unique_ptr<TASE_Mesh>> Meshes;
  int32_t MotionBlur = 0, CastShadow = 0, RecvShadow = 0;
};

class TASE_Map : public TASE_Root {
 public:
  std::string MapClass, Bitmap, MapType;
  int32_t SubNo = 0;
  float Amount = 0.0f;
};

class TASE_Material : public TASE_Root {
 public:
  std::string MaterialClass, Shading, Falloff, XPType;
  TVector3f Ambient{}, Diffuse{}, Specular{};
  float Shine = 0, ShineStrength = 0, Transparency = 0, WireSize = 0, XPFalloff = 0, SelfIllum = 0;
  bool Wire = false, TwoSided = false, FaceMap = false;
  std::unique_ptr<TASE_Map> MapAmbient, MapDiffuse, MapSpecular;
};

}  // namespace moxa::ase
