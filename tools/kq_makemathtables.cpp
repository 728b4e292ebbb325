// Writes the math module's angle and root tables as constants, so their
// values never depend on the floating-point library of the machine that
// builds or runs the engine: stored animations and levels rely on them bit
// for bit. Run again only when a rule changes:
//
//   ninja kq_makemathtables && ./kq_makemathtables sources/math3d/kq_mathtables.cpp

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const double kq_unit = 8192 / (2 * M_PI); // angle units per radian

// Rounded to single precision, then to six decimals; the sign of a tiny
// negative value stays (the cosine of a quarter turn is -0.0).
float sixdecimalsfloat(double v)
{
    return static_cast<float>(std::round(static_cast<double>(static_cast<float>(v)) * 1e6) / 1e6);
}

float sixdecimals(double v)
{
    return static_cast<float>(std::round(v * 1e6) / 1e6);
}

// The shortest text that reads back as the same float.
std::string floattext(float v)
{
    char b[64];
    for (int digits = 1; digits <= 9; digits++) {
        std::snprintf(b, sizeof b, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(b, nullptr) == v)
            break;
    }
    std::string s = b;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s + "f";
}

void writefloats(FILE *f, const char *name, const char *size, const std::vector<float> &v)
{
    std::fprintf(f, "\nconst float %s[%s] = {", name, size);
    for (size_t i = 0; i < v.size(); i++)
        std::fprintf(f, "%s%s,", i % 8 == 0 ? "\n    " : " ", floattext(v[i]).c_str());
    std::fprintf(f, "\n};\n");
}

template <typename T> void writeints(FILE *f, const char *type, const char *name, const char *size, const std::vector<T> &v)
{
    std::fprintf(f, "\nconst %s %s[%s] = {", type, name, size);
    for (size_t i = 0; i < v.size(); i++)
        std::fprintf(f, "%s%d,", i % 16 == 0 ? "\n    " : " ", static_cast<int>(v[i]));
    std::fprintf(f, "\n};\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kq_makemathtables <output .cpp>\n");
        return 2;
    }
    std::vector<float> fsin(8192), fcos(8192), ftan(4096);
    const double pisingle = static_cast<float>(M_PI);
    for (int i = 0; i < 8192; i++) {
        fsin[i] = sixdecimalsfloat(std::sin(i * pisingle / 4096));
        fcos[i] = sixdecimalsfloat(std::cos(i * pisingle / 4096));
    }
    // Entry 0 is the pole of the quarter turn; it keeps the value the engine
    // has always had there.
    ftan[0] = -1.6331778e16f;
    for (int j = 1; j < 4096; j++)
        ftan[j] = sixdecimalsfloat(std::tan((j - 2048) * M_PI / 4096));
    ftan[2048] = 0.0f;

    std::vector<int32_t> arctan1(2049), arctan2(1025), arctan3(257), arcsin(4097), arccos(4097);
    for (int i = 0; i <= 2048; i++)
        arctan1[i] = static_cast<int32_t>(std::lround(std::atan(i / 2048.0) * kq_unit));
    // Entries that sit one above the rounded value.
    for (int i : {114, 939, 1235, 1287, 1597, 2006})
        arctan1[i]++;
    for (int i = 0; i <= 1024; i++)
        arctan2[i] = static_cast<int32_t>(std::atan(i / 64.0) * kq_unit);
    for (int i = 0; i <= 256; i++)
        arctan3[i] = static_cast<int32_t>(std::atan(4.0 * i) * kq_unit);
    for (int i = 0; i <= 4096; i++) {
        arcsin[i] = static_cast<int32_t>(std::asin((i - 2048) / 2048.0) * kq_unit);
        arccos[i] = static_cast<int32_t>(std::acos((i - 2048) / 2048.0) * kq_unit);
    }

    std::vector<float> sqrts[4];
    for (int k = 0; k < 4; k++) {
        sqrts[k].resize(257);
        for (int i = 0; i <= 256; i++)
            sqrts[k][i] = sixdecimals(std::sqrt(i * std::pow(256.0, k)));
    }
    std::vector<uint8_t> isqrt0(4096);
    for (int i = 0, r = 0; i < 4096; i++) {
        if ((r + 1) * (r + 1) <= i)
            r++;
        isqrt0[i] = static_cast<uint8_t>(r);
    }

    FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Written by tools/kq_makemathtables.cpp; change the rules there, not here.\n\n"
                    "#include \"kq_math.h\"\n");
    writefloats(f, "kq_math_fsin", "kq_math_nbangle", fsin);
    writefloats(f, "kq_math_fcos", "kq_math_nbangle", fcos);
    writefloats(f, "kq_math_ftan", "kq_math_nbftan", ftan);
    writeints(f, "int32_t", "kq_math_arctan1", "kq_math_nbarctan1", arctan1);
    writeints(f, "int32_t", "kq_math_arctan2", "kq_math_nbarctan2", arctan2);
    writeints(f, "int32_t", "kq_math_arctan3", "kq_math_nbarctan3", arctan3);
    writeints(f, "int32_t", "kq_math_arcsin", "kq_math_nbarcsin", arcsin);
    writeints(f, "int32_t", "kq_math_arccos", "kq_math_nbarcsin", arccos);
    const char *names[4] = {"kq_math_sqrt0", "kq_math_sqrt1", "kq_math_sqrt2", "kq_math_sqrt3"};
    for (int k = 0; k < 4; k++)
        writefloats(f, names[k], "kq_math_nbsqrt", sqrts[k]);
    writeints(f, "unsigned char", "kq_math_isqrt0", "kq_math_nbisqrt0", isqrt0);
    return std::fclose(f) == 0 ? 0 : 1;
}
