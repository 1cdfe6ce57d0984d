// Mass properties of shapes at unit density and their combination into a body's
// mass, centre of mass and principal inertia.
#pragma once

#include <vector>

#include "External/PhysicsKit/Source/KitCommon.h"

namespace kit
{

// At unit density, in the shape's own frame: volume (= mass), centroid, and the
// inertia tensor about the centroid.
struct MassProps
{
    btScalar volume = 0;
    btVector3 centroid = btVector3(0, 0, 0);
    btMatrix3x3 inertia = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
};

MassProps boxMass(const btVector3& halfExtents);
MassProps sphereMass(btScalar radius);
// A capsule along Y: cylinder of the given height between two half-spheres.
MassProps capsuleMass(btScalar radius, btScalar height);
// A closed triangle mesh (outward winding); open or inverted meshes give volume <= 0.
MassProps meshMass(const std::vector<btVector3>& vertices, const std::vector<unsigned>& indices);

// One shape's share of a body: its mass props, the density that scales them, and its
// pose in the actor's frame.
struct MassPart
{
    MassProps props;
    btScalar density;
    btTransform pose;
};

struct BodyMass
{
    btScalar mass = 0;
    btTransform massLocalPose;    // centroid and principal axes in the actor's frame
    btVector3 inertia;            // principal moments
};

// totalMass > 0: the parts' masses are scaled to sum to it. False when the parts have
// no mass.
bool combineMass(const std::vector<MassPart>& parts, btScalar totalMass, BodyMass& result);

}  // namespace kit
