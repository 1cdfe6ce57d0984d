#pragma once

// The mesh's side of physics (MeshCooking.cpp) sits above the mesh, with the
// physics kit: the mesh reaches it only through the steps this installs.
// Linking the file in installs them too; the start-up list calls this, so
// that the player links it. Without them a mesh cooks and holds no kit
// meshes.
void InstallMeshPhysicsSide();
