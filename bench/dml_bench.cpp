// `dml_bench [SCALE]`: times the DrawingML readers on a gradient of 10,000
// stops and a custom path of 100,000 points (and on SCALE times those sizes,
// default 2), with the normalisation of the gradient and the stored markup of
// the path. The cost must grow with the size, not faster: compare the two
// rows of each kind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cfi_shape.h"
#include "import/core/cimport.h"
#include "import/drawing/dml_fill_ops.h"
#include "import/drawing/dml_markup_writer.h"
#include "import/drawing/dml_shape_state.h"

namespace {

using Clock = std::chrono::steady_clock;

class Reader : public mw::CImport {
  public:
    Reader() : mw::CImport(mw::ImportArguments{}) { CreateXmlWriter(); }
    void Read(const std::u16string& xml, mw::ooxml::CT_ShapeProperties& target) {
        target_ = &target;
        InstallRootHandler(static_cast<mw::ElementHandler>(&Reader::Start));
        RunSaxReader(xml);
    }

  private:
    void Start() { BeginShapeProperties(*target_); }
    mw::ooxml::CT_ShapeProperties* target_ = nullptr;
};

std::u16string Wrap(const std::u16string& body) {
    return u"<a:spPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + body +
           u"</a:spPr>";
}

std::u16string Number(size_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The best of three runs of `f`, in milliseconds.
template <typename F>
double Best(F&& f) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, Ms(t0, Clock::now()));
    }
    return best;
}

void Gradient(size_t stops) {
    std::u16string body = u"<a:gradFill><a:gsLst>";
    for (size_t i = 0; i < stops; ++i) {
        // Positions in falling order with repeats: the worst case of a sort.
        body += u"<a:gs pos=\"" + Number((stops - i) * 7 % 100001) +
                u"\"><a:srgbClr val=\"FF8000\"><a:alpha val=\"50000\"/></a:srgbClr></a:gs>";
    }
    body += u"</a:gsLst><a:lin ang=\"0\"/></a:gradFill>";
    const std::u16string xml = Wrap(body);
    size_t kept = 0;
    const double read = Best([&] {
        Reader reader;
        mw::ooxml::CT_ShapeProperties sp;
        reader.Read(xml, sp);
        mw::ooxml::NormalizeGradientStops(*sp.fill.gradFill);
        kept = sp.fill.gradFill->gsLst->stops.size();
    });
    std::printf("gradient %7zu stops: read and normalise %8.2f ms (%zu stops kept)\n", stops, read,
                kept);
}

void Path(size_t points) {
    std::u16string body = u"<a:custGeom><a:pathLst><a:path w=\"1000\" h=\"1000\">";
    body += u"<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>";
    for (size_t i = 1; i < points; ++i) {
        body += u"<a:lnTo><a:pt x=\"" + Number(i % 1000) + u"\" y=\"" + Number(i % 997) +
                u"\"/></a:lnTo>";
    }
    body += u"<a:close/></a:path></a:pathLst></a:custGeom>";
    const std::u16string xml = Wrap(body);
    size_t bytes = 0;
    std::shared_ptr<mw::ooxml::CT_WordprocessingShape> model;
    const double read = Best([&] {
        Reader reader;
        model = mw::ooxml::MakeWordprocessingShape();
        reader.Read(xml, model->spPr);
    });
    mw::CFIShape shape;
    shape.drawing = std::make_shared<mw::ShapeDrawingState>();
    shape.drawing->elementCode = static_cast<int32_t>(mw::ElementCode::wsp);
    shape.drawing->shapeModel = model;
    const double write = Best([&] {
        std::string markup;
        mw::WriteShapeModelXml(shape, markup);
        bytes = markup.size();
    });
    std::printf("path     %7zu points: read %8.2f ms, store %8.2f ms (%zu bytes)\n",
                points, read, write, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    Gradient(10000);
    Gradient(10000 * scale);
    Path(100000);
    Path(100000 * scale);
    return 0;
}
