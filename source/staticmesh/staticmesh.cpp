// Static meshes (placeholder).
#include "source/staticmesh/staticmesh.h"

CScreen* CStaticMesh::s_pScreen = nullptr;
int CStaticMesh::s_unregisterCount = 0;
