// Writes the torch's mesh, in OGRE's XML mesh form, for the engine's mesh
// converter: a wooden stick with a glowing head, standing along +Z (the
// program turns Z up into the engine's Y and scales the model by 0.02, so
// 25 model units make one block). Texture: head in the top 30 % of torch.png,
// wood below.

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct Box {
    float half;           // half the width along x and y
    float bottom, top;    // along z
    float vTop, vBottom;  // texture rows
};

// Six outward faces, each two triangles wound counter-clockwise seen from outside.
void AddBox(const Box& b, std::vector<Vertex>& vertices, std::vector<std::array<int, 3>>& faces) {
    const float h = b.half;
    struct Face {
        std::array<std::array<float, 3>, 4> corners;  // counter-clockwise from outside
        std::array<float, 3> normal;
    };
    const Face sides[] = {
        {{{{-h, -h, b.bottom}, {h, -h, b.bottom}, {h, -h, b.top}, {-h, -h, b.top}}}, {0, -1, 0}},
        {{{{h, -h, b.bottom}, {h, h, b.bottom}, {h, h, b.top}, {h, -h, b.top}}}, {1, 0, 0}},
        {{{{h, h, b.bottom}, {-h, h, b.bottom}, {-h, h, b.top}, {h, h, b.top}}}, {0, 1, 0}},
        {{{{-h, h, b.bottom}, {-h, -h, b.bottom}, {-h, -h, b.top}, {-h, h, b.top}}}, {-1, 0, 0}},
        {{{{-h, -h, b.top}, {h, -h, b.top}, {h, h, b.top}, {-h, h, b.top}}}, {0, 0, 1}},
        {{{{-h, h, b.bottom}, {h, h, b.bottom}, {h, -h, b.bottom}, {-h, -h, b.bottom}}}, {0, 0, -1}},
    };
    const std::array<std::array<float, 2>, 4> uv = {
        {{0.3f, b.vBottom}, {0.7f, b.vBottom}, {0.7f, b.vTop}, {0.3f, b.vTop}}};
    for (const Face& f : sides) {
        const int first = static_cast<int>(vertices.size());
        for (int i = 0; i < 4; ++i)
            vertices.push_back({f.corners[i][0], f.corners[i][1], f.corners[i][2], f.normal[0], f.normal[1],
                                f.normal[2], uv[i][0], uv[i][1]});
        faces.push_back({first, first + 1, first + 2});
        faces.push_back({first, first + 2, first + 3});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: voxmire-make-torch-mesh <file.mesh.xml>\n");
        return 2;
    }
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    AddBox({1.2f, -12.5f, 4.0f, 0.4f, 1.0f}, vertices, faces);
    AddBox({1.9f, 4.0f, 8.5f, 0.02f, 0.28f}, vertices, faces);

    std::ofstream out(argv[1], std::ios::trunc);
    out << "<mesh>\n  <submeshes>\n"
           "    <submesh material=\"Torch\" usesharedvertices=\"false\" use32bitindexes=\"false\" "
           "operationtype=\"triangle_list\">\n"
        << "      <faces count=\"" << faces.size() << "\">\n";
    for (const auto& f : faces)
        out << "        <face v1=\"" << f[0] << "\" v2=\"" << f[1] << "\" v3=\"" << f[2] << "\"/>\n";
    out << "      </faces>\n      <geometry vertexcount=\"" << vertices.size() << "\">\n"
        << "        <vertexbuffer positions=\"true\" normals=\"true\" texture_coords=\"1\" "
           "texture_coord_dimensions_0=\"2\">\n";
    for (const Vertex& v : vertices)
        out << "          <vertex><position x=\"" << v.x << "\" y=\"" << v.y << "\" z=\"" << v.z << "\"/><normal x=\""
            << v.nx << "\" y=\"" << v.ny << "\" z=\"" << v.nz << "\"/><texcoord u=\"" << v.u << "\" v=\"" << v.v
            << "\"/></vertex>\n";
    out << "        </vertexbuffer>\n      </geometry>\n    </submesh>\n  </submeshes>\n</mesh>\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "voxmire-make-torch-mesh: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
