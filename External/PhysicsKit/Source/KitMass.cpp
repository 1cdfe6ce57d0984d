/*
 * Works out volume, centroid and inertia for boxes, spheres, capsules and closed meshes at density
 * 1, then merges such results into one rigid body. combineMass multiplies volume and inertia by
 * each part's density, so the shape functions need not know it. It moves the parts into the
 * actor's frame, sums them about the common centre and reduces the sum to principal axes and
 * moments. Nothing is kept between calls.
 */
#include "External/PhysicsKit/Source/KitMass.h"

namespace kit
{

namespace
{

btMatrix3x3 diagonalMatrix(btScalar x, btScalar y, btScalar z)
{
    return btMatrix3x3(x, 0, 0, 0, y, 0, 0, 0, z);
}

btMatrix3x3 scaled(const btMatrix3x3& m, btScalar s)
{
    return btMatrix3x3(m[0] * s, m[1] * s, m[2] * s);
}

btMatrix3x3 add(const btMatrix3x3& a, const btMatrix3x3& b)
{
    return btMatrix3x3(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

// Inertia of a point mass at offset d about the origin (parallel axis term).
btMatrix3x3 pointInertia(btScalar mass, const btVector3& d)
{
    btScalar dd = d.length2();
    return btMatrix3x3(mass * (dd - d.x() * d.x()), -mass * d.x() * d.y(), -mass * d.x() * d.z(),
                       -mass * d.y() * d.x(), mass * (dd - d.y() * d.y()), -mass * d.y() * d.z(),
                       -mass * d.z() * d.x(), -mass * d.z() * d.y(), mass * (dd - d.z() * d.z()));
}

}  // namespace

MassProps boxMass(const btVector3& h)
{
    MassProps p;
    p.volume = 8 * h.x() * h.y() * h.z();
    // The usual m/12 with full edges becomes m/3 with half extents: for h = (1, 2, 3) the volume
    // is 48, m3 is 16 and the moment about x is 16 * (4 + 9) = 208.
    btScalar m3 = p.volume / 3;
    p.inertia = diagonalMatrix(m3 * (h.y() * h.y() + h.z() * h.z()),
                               m3 * (h.x() * h.x() + h.z() * h.z()),
                               m3 * (h.x() * h.x() + h.y() * h.y()));
    return p;
}

MassProps sphereMass(btScalar r)
{
    MassProps p;
    p.volume = btScalar(4.0 / 3.0 * SIMD_PI) * r * r * r;
    btScalar i = btScalar(0.4) * p.volume * r * r;
    p.inertia = diagonalMatrix(i, i, i);
    return p;
}

MassProps capsuleMass(btScalar r, btScalar h)
{
    MassProps p;
    btScalar cylinder = SIMD_PI * r * r * h;
    btScalar caps = btScalar(4.0 / 3.0 * SIMD_PI) * r * r * r;
    p.volume = cylinder + caps;
    // About Y the two half-spheres count as one whole sphere; their distance from the middle
    // matters only across the axis. With h = 0 both moments reduce to the sphere's.
    btScalar axial = cylinder * r * r / 2 + caps * btScalar(0.4) * r * r;
    // Each half-sphere about its own centroid (3r/8 from the flat face), moved to h/2 + 3r/8.
    btScalar across = cylinder * (h * h / 12 + r * r / 4)
                    + caps * (btScalar(0.4) * r * r + h * h / 4 + btScalar(0.375) * h * r);
    p.inertia = diagonalMatrix(across, axial, across);
    return p;
}

MassProps meshMass(const std::vector<btVector3>& v, const std::vector<unsigned>& indices)
{
    // Signed tetrahedra from the origin; second moments through the covariance.
    static const btMatrix3x3 canonical(btScalar(2.0 / 120), btScalar(1.0 / 120), btScalar(1.0 / 120),
                                       btScalar(1.0 / 120), btScalar(2.0 / 120), btScalar(1.0 / 120),
                                       btScalar(1.0 / 120), btScalar(1.0 / 120), btScalar(2.0 / 120));
    btScalar volume = 0;
    btVector3 weighted(0, 0, 0);
    btMatrix3x3 covariance(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const btVector3& a = v[indices[t]];
        const btVector3& b = v[indices[t + 1]];
        const btVector3& c = v[indices[t + 2]];
        // det is six times the signed volume of the tetrahedron (origin, a, b, c). Faces turned
        // away from the origin add and the others subtract, so the origin may lie outside the
        // mesh. Corners (1,0,0), (0,1,0), (0,0,1) give det 1, volume 1/6 and a centroid of 1/4 on
        // each axis.
        btScalar det = a.dot(b.cross(c));
        btMatrix3x3 columns(a.x(), b.x(), c.x(), a.y(), b.y(), c.y(), a.z(), b.z(), c.z());
        covariance = add(covariance, scaled(columns * canonical * columns.transpose(), det));
        volume += det / 6;
        weighted += (a + b + c) * (det / 24);
    }
    MassProps p;
    p.volume = volume;
    // Leaves centroid and inertia at zero and avoids dividing by a zero volume.
    if (volume <= 0)
        return p;
    p.centroid = weighted / volume;
    // Covariance about the centroid, then inertia = trace(C) E - C.
    btVector3 c = p.centroid;
    btMatrix3x3 shift(c.x() * c.x(), c.x() * c.y(), c.x() * c.z(),
                      c.y() * c.x(), c.y() * c.y(), c.y() * c.z(),
                      c.z() * c.x(), c.z() * c.y(), c.z() * c.z());
    btMatrix3x3 central = add(covariance, scaled(shift, -volume));
    btScalar trace = central[0][0] + central[1][1] + central[2][2];
    p.inertia = add(diagonalMatrix(trace, trace, trace), scaled(central, -1));
    return p;
}

bool combineMass(const std::vector<MassPart>& parts, btScalar totalMass, BodyMass& result)
{
    btScalar mass = 0;
    btVector3 centre(0, 0, 0);
    for (const MassPart& part : parts) {
        btScalar m = part.props.volume * part.density;
        mass += m;
        centre += part.pose(part.props.centroid) * m;
    }
    // Written as a negation so that a NaN mass is refused too; result is left untouched.
    if (!(mass > 0))
        return false;
    centre /= mass;
    // Parts of mass 2 and 6 with totalMass 4 give 0.5; a totalMass of zero or less keeps the
    // masses the densities gave.
    btScalar scale = totalMass > 0 ? totalMass / mass : 1;

    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const MassPart& part : parts) {
        btScalar m = part.props.volume * part.density;
        const btMatrix3x3& r = part.pose.getBasis();
        btMatrix3x3 local = r * scaled(part.props.inertia, part.density) * r.transpose();
        tensor = add(tensor, add(local, pointInertia(m, part.pose(part.props.centroid) - centre)));
    }
    tensor = scaled(tensor, scale);

    // A single shape whose inertia is already diagonal in its own frame keeps that
    // frame, so the body frame and the shape frame coincide.
    if (parts.size() == 1) {
        const btMatrix3x3& i = parts[0].props.inertia;
        if (i[0][1] == 0 && i[0][2] == 0 && i[1][2] == 0 && i[1][0] == 0 && i[2][0] == 0 && i[2][1] == 0) {
            // The inertia is already about the shape's centroid, which is the body's centre here,
            // so only density and scale are applied.
            btScalar s = parts[0].density * scale;
            result.mass = mass * scale;
            result.massLocalPose = btTransform(parts[0].pose.getBasis(), centre);
            result.inertia = btVector3(i[0][0] * s, i[1][1] * s, i[2][2] * s);
            return true;
        }
    }

    btMatrix3x3 axes;
    btMatrix3x3 diagonal = tensor;
    diagonal.diagonalize(axes, btScalar(1e-7), 32);
    // A rotation needs determinant +1. Reversing the first axis turns a mirrored set into one and
    // keeps its moment, which is the same for an axis and its opposite.
    if (axes.determinant() < 0)
        axes.setValue(-axes[0][0], axes[0][1], axes[0][2], -axes[1][0], axes[1][1], axes[1][2], -axes[2][0], axes[2][1], axes[2][2]);
    result.mass = mass * scale;
    result.massLocalPose = btTransform(axes, centre);
    result.inertia = btVector3(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
    return true;
}

}  // namespace kit
