#include "context/Context.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

// The types the windows rely on: 16-bit integers, texts, one 32-bit long.
static_assert(std::is_same_v<decltype(app::Context::ExpedienteActual), qint16>);
static_assert(std::is_same_v<decltype(app::Context::UltimaEmision), qint16>);
static_assert(std::is_same_v<decltype(app::Context::BajaUsuario), qint32>);
static_assert(std::is_same_v<decltype(app::Context::ClienteActual), QString>);

TEST(Context, StartsEmptyAndKeepsWhatTheLastWriterLeft) {
    app::resetContext();
    const app::Context& c = app::context();
    EXPECT_TRUE(c.ClienteActual.isEmpty());
    EXPECT_TRUE(c.UsuarioActual.isEmpty());
    EXPECT_TRUE(c.MailCC.isEmpty());
    EXPECT_TRUE(c.JuzgadoListado.isEmpty());
    EXPECT_EQ(c.ExpedienteActual, 0);
    EXPECT_EQ(c.ContextoCliente, 0);
    EXPECT_EQ(c.CarpetaVuelveAClientes, 0);

    // One copy for the whole program: what one window writes, the next one reads.
    app::context().ClienteActual = QStringLiteral("1234");
    app::context().ExpedienteActual = 17;
    app::context().UsuarioActual = QStringLiteral("  ana ");
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("1234"));
    EXPECT_EQ(app::context().ExpedienteActual, 17);
    EXPECT_EQ(app::context().UsuarioActual, QStringLiteral("  ana ")); // blanks kept
    EXPECT_EQ(std::numeric_limits<decltype(c.ExpedienteActual)>::max(), 32767);
    app::resetContext();
    EXPECT_EQ(app::context().ExpedienteActual, 0);
}
